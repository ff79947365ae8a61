// A loop that runs its checks fewer times than the plan says.
// expect: FAILED [plan] 2 checks ran, the plan is 3; by group: [loop] 2
plan(3);
group("loop");
for (var k = 1; k <= 2; k++) check(k > 0, "turn " + k);
finish();
