// The members of Plexum as a JScript user reaches them. JScript cannot assign
// to a call, so elements are written with Set and read with Value or the
// default call; it has no by-reference variables, so Get's out value never
// reaches it; undefined arrives as an empty value, which counts as index 0.
//
// Property reads whose failure is checked use their value, as a user does:
// Wine's JScript calls a property read whose value is dropped as a method,
// which the member refuses as not found.

plan(42);

var BadIndex = 0x8002000B;
var InvalidArgument = 0x80070057;
var TypeMismatch = 0x80020005;
var Fail = 0x80004005;

function tag(i, j) { return i + "," + j; }

function tagged(l1, u1, l2, u2) {
    var o = new ActiveXObject("Plexum.Plexum");
    o.ReDim(l1, u1, l2, u2);
    for (var i = l1; i <= u1; i++)
        for (var j = l2; j <= u2; j++)
            o.Set(tag(i, j), i, j);
    return o;
}

function shown(value) { return value === undefined ? "." : String(value); }

// Rows separated by " | ", elements by " ", empty elements shown as ".".
function grid(o) {
    var rows = [];
    for (var i = o.LowerBound(1); i <= o.UpperBound(1); i++) {
        var row = [];
        for (var j = o.LowerBound(2); j <= o.UpperBound(2); j++) row.push(shown(o(i, j)));
        rows.push(row.join(" "));
    }
    return rows.join(" | ");
}

function line(o) {
    var row = [];
    for (var i = o.LowerBound(1); i <= o.UpperBound(1); i++) row.push(shown(o(i)));
    return row.join(" ");
}

function testCreation() {
    group("creation");
    var o = new ActiveXObject("Plexum.Plexum");
    checkEqual(typeof o, "object", "version-independent ProgID");
    o = new ActiveXObject("Plexum.Plexum.1");
    checkEqual(typeof o, "object", "versioned ProgID");
    checkEqual(o.AutoReDim, true, "AutoReDim starts on");
    checkFailure(function () { return o.Count(1); }, BadIndex, "Count before ReDim");
    checkFailure(function () { return o(1); }, BadIndex, "default read before ReDim");
    checkFailure(function () { o.Set(1, 1); }, BadIndex, "Set before ReDim");
    checkFailure(function () { o.Insert(1, 1); }, BadIndex, "Insert before ReDim");
    checkFailure(function () { o.ReDim(1, 2, 3); }, InvalidArgument, "odd number of bounds");
    checkFailure(function () { return o.Count(1); }, BadIndex, "a refused ReDim makes no store");
}

function testElements() {
    group("elements");
    var o = tagged(1, 3, 0, 2);
    checkEqual(o.Count(1), 3, "Count(1)");
    checkEqual(o.LowerBound(2), 0, "LowerBound(2)");
    checkEqual(o.UpperBound(2), 2, "UpperBound(2)");
    checkEqual(o.Count(3), 0, "a dimension the array does not have");
    var all = true;
    for (var i = o.LowerBound(1); i <= o.UpperBound(1); i++)
        for (var j = o.LowerBound(2); j <= o.UpperBound(2); j++)
            if (o(i, j) !== tag(i, j) || o.Value(i, j) !== tag(i, j)) all = false;
    check(all, "every element read back by the default call and by Value");

    o.Set(42, 1, 0);
    checkEqual(o(1, 0), 42, "number");
    o.Set(true, 1, 1);
    checkEqual(o(1, 1), true, "Boolean");
    o.Set(null, 2, 0);
    checkEqual(o(2, 0), null, "null");
    checkEqual(o(3), "3,0", "an omitted index counts as 0");
    checkEqual(o(3, undefined), "3,0", "so does undefined, which arrives empty");

    checkFailure(function () { return o(4, 0); }, BadIndex, "read beyond the bounds");
    checkFailure(function () { o.Set("x", 0, 0); }, BadIndex, "Set outside the bounds");
    checkFailure(function () { return o.Count("first"); }, TypeMismatch, "a dimension that is not a number");
    checkEqual(o(3, 2), "3,2", "refusals change nothing");

    // Get runs, but its out value has no variable to go to.
    var v = "untouched";
    o.Get(v, 3, 2);
    checkEqual(v, "untouched", "Get cannot reach a JScript variable");
    checkFailure(function () { o.Get(v, 9, 9); }, BadIndex, "Get outside the bounds");
}

function testObjects() {
    group("objects as elements");
    var o = new ActiveXObject("Plexum.Plexum");
    o.ReDim(0, 1);
    var inner = tagged(1, 1, 1, 2);
    o.Set(inner, 0);
    check(o(0) === inner, "an object element is the same object");
    checkEqual(o(0)(1, 2), "1,2", "called through the outer array");
    checkEqual(o.DataSource === o, true, "DataSource is the object itself");
    checkEqual(o.DataSource.Count(1), 2, "and is used like it");
}

function testReshaping() {
    group("ReDim, Insert, Delete, InsertDim, DeleteDim");
    var o = tagged(1, 2, 1, 3);
    o.ReDim(1, 3, 1, 3);
    checkEqual(grid(o), "1,1 1,2 1,3 | 2,1 2,2 2,3 | . . .", "ReDim keeps the data");
    o.Delete(1, 3);
    o.Insert(2, 2);
    checkEqual(grid(o), "1,1 . 1,2 1,3 | 2,1 . 2,2 2,3", "a column inserted");
    o.Delete(2, 2);
    o.Delete(1, 1);
    checkEqual(grid(o), "2,1 2,2 2,3", "a column and a row deleted");
    o.DeleteDim(1);
    checkEqual(line(o), "2,1 2,2 2,3", "a dimension removed");
    o.InsertDim(1, 0, 1);
    checkEqual(grid(o), "2,1 2,2 2,3 | . . .", "a dimension added");
    checkFailure(function () { o.Insert(0, 1); }, BadIndex, "Insert in dimension 0");
    checkFailure(function () { o.DeleteDim(3); }, BadIndex, "DeleteDim of a dimension the array does not have");
    checkFailure(function () { o.ReDim(); }, Fail, "ReDim without bounds");
    o.Clear();
    checkEqual(grid(o), ". . . | . . .", "Clear keeps the shape");
}

function testAutoReDim() {
    group("AutoReDim");
    var o = tagged(1, 1, 0, 2);
    o.Delete(1, 1);
    checkEqual(line(o), "1,0 1,1 1,2", "on: the emptied dimension goes");
    o = tagged(1, 1, 0, 2);
    o.AutoReDim = false;
    checkEqual(o.AutoReDim, false, "set off");
    o.Delete(1, 1);
    checkEqual(o.Count(1), 0, "off: the whole array goes");
    checkFailure(function () { return o(1, 0); }, BadIndex, "no element left");
}

testCreation();
testElements();
testObjects();
testReshaping();
testAutoReDim();
finish();
