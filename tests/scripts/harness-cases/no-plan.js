// A script that states no plan.
// expect: FAILED [plan] 1 checks ran, but the script states no plan
group("unplanned");
check(true, "a check");
finish();
