// A small test harness for the JScript clients. Each check counts as passed
// or failed; finish() prints "N passed, N failed" as the last line and sets
// the exit code. A script that stops early never prints that line.
var harness = { passed: 0, failed: 0, group: "" };

function group(name) { harness.group = name; }

function describe(value) {
    if (value === undefined) return "undefined";
    if (value === null) return "null";
    return typeof value + " " + String(value);
}

function record(ok, what) {
    if (ok) {
        harness.passed++;
    } else {
        harness.failed++;
        WScript.Echo("FAILED [" + harness.group + "] " + what);
    }
}

function check(condition, what) { record(!!condition, what); }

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
    WScript.Echo(harness.passed + " passed, " + harness.failed + " failed");
    WScript.Quit(harness.failed > 0 || harness.passed === 0 ? 1 : 0);
}
