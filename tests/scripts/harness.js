// A small test harness for the JScript clients. A script states how many
// checks it runs (plan(n), before its first check); each check counts as
// passed or failed; finish() prints "N passed, N failed" as the last line and
// sets the exit code. A script that stops early never prints that line.
// finish() fails a script that ran fewer or more checks than its plan (a
// loop or a branch that skipped some), and check() passes only the Boolean
// true: a number, a string, an object or undefined fails.
var harness = { run: 0, passed: 0, failed: 0, planned: undefined, group: "", groupRun: 0, tally: [] };

function plan(checks) {
    if (harness.planned !== undefined || harness.run > 0) {
        failed("plan", "plan(" + checks + ") after a plan or a check");
        return;
    }
    harness.planned = checks;
}

// The checks of a group are tallied, so that a count that differs from the
// plan says where to look.
function tallyGroup() {
    if (harness.groupRun > 0 || harness.group !== "") harness.tally.push("[" + harness.group + "] " + harness.groupRun);
}

function group(name) {
    tallyGroup();
    harness.group = name;
    harness.groupRun = 0;
}

function describe(value) {
    if (value === undefined) return "undefined";
    if (value === null) return "null";
    return typeof value + " " + String(value);
}

// A failure outside the count of checks (the plan); it still fails the script.
function failed(where, what) {
    harness.failed++;
    WScript.Echo("FAILED [" + where + "] " + what);
}

function record(ok, what) {
    harness.run++;
    harness.groupRun++;
    if (ok === true) {
        harness.passed++;
    } else {
        harness.failed++;
        WScript.Echo("FAILED [" + harness.group + "] " + what);
    }
}

function check(condition, what) {
    if (typeof condition !== "boolean") what += " (the condition is " + describe(condition) + ", not a Boolean)";
    record(condition === true, what);
}

function checkEqual(actual, expected, what) {
    record(actual === expected, what + ": got " + describe(actual) + ", expected " + describe(expected));
}

// The HRESULT a call fails with, as an unsigned number; 0 when it succeeds.
function failureOf(call) {
    try {
        call();
    } catch (e) {
        return e.number >>> 0;
    }
    return 0;
}

function checkFailure(call, expected, what) {
    var code = failureOf(call);
    record(code === expected, what + ": failed with 0x" + code.toString(16) + ", expected 0x" + expected.toString(16));
}

function finish() {
    tallyGroup();
    if (harness.planned === undefined)
        failed("plan", harness.run + " checks ran, but the script states no plan");
    else if (harness.run !== harness.planned)
        failed("plan", harness.run + " checks ran, the plan is " + harness.planned + "; by group: " + harness.tally.join(", "));
    WScript.Echo(harness.passed + " passed, " + harness.failed + " failed");
    WScript.Quit(harness.failed > 0 || harness.passed === 0 ? 1 : 0);
}
