// A script the harness passes: every check counted, a failure looked at by
// checkFailure.
plan(4);
group("counted");
var a = [1, 2, 3];
check(a.length === 3, "a condition that holds");
checkEqual(a[1], 2, "equal values");
checkEqual(a[7], undefined, "an element a JScript array does not have");
checkFailure(function () { null.x = 1; }, 0x800a138f, "a property of null");
finish();
