// An exception nobody catches ends the script silently.
// expect: run-script: dies.js did not finish (a parse error or an unhandled error stops it silently)
plan(1);
group("dies");
null.x = 1;
check(true, "never reached");
finish();
