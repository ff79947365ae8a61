// More checks than the plan says.
// expect: FAILED [plan] 2 checks ran, the plan is 1; by group: [extra] 2
plan(1);
group("extra");
check(true, "the planned check");
check(true, "one more");
finish();
