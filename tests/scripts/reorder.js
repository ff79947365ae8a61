// Sort, Find, Search, Reverse, Transpose, Slice, InsertRange and DeleteRange
// (IPlexumArrays2) from JScript: undefined for an argument left out, NaN
// and the infinities (JScript's own numbers), lists of keys as native arrays
// (from ToArray or Slice: JScript makes none), Find's null, Slice
// through VBArray, and the refusals' raw codes with the array as it was.

plan(78);

var BadIndex = 0x8002000B;
var InvalidArgument = 0x80070057;
var TypeMismatch = 0x80020005;

function shown(value) {
    if (value === undefined) return ".";
    if (value === null) return "null";
    if (typeof value === "object") return "object";
    return String(value);
}

function holding(lower, values) {
    var o = new ActiveXObject("Plexum.Plexum");
    o.ReDim(lower, lower + values.length - 1);
    for (var k = 0; k < values.length; k++) o.Set(values[k], lower + k);
    return o;
}

function line(o) {
    var row = [];
    for (var i = o.LowerBound(1); i <= o.UpperBound(1); i++) row.push(shown(o(i)));
    return row.join(" ");
}

function grid(o) {
    var rows = [];
    for (var i = o.LowerBound(1); i <= o.UpperBound(1); i++) {
        var row = [];
        for (var j = o.LowerBound(2); j <= o.UpperBound(2); j++) row.push(shown(o(i, j)));
        rows.push(row.join(" "));
    }
    return rows.join(" | ");
}

// The shape and every element in storage order.
function state(o) {
    var text = [];
    for (var d = 1; d <= 4; d++) text.push(o.LowerBound(d) + ".." + o.UpperBound(d));
    for (var n = new Enumerator(o); !n.atEnd(); n.moveNext()) text.push(shown(n.item()));
    return text.join(" ");
}

// A native array (VT_ARRAY) of the values, lower bound 0, as a list of keys
// or flags: JScript makes none itself.
function nativeList(values) {
    return holding(0, values).ToArray;
}

// Rows 1 to 5 of name, group, score.
function table() {
    var rows = [["e", 2, 30], ["b", 1, 20], ["d", 2, 10], ["a", 1, 20], ["c", 1, 40]];
    var o = new ActiveXObject("Plexum.Plexum");
    o.ReDim(1, 5, 1, 3);
    for (var r = 0; r < rows.length; r++)
        for (var c = 0; c < 3; c++) o.Set(rows[r][c], r + 1, c + 1);
    return o;
}

function names(o) {
    var text = "";
    for (var r = o.LowerBound(1); r <= o.UpperBound(1); r++) text += o(r, 1);
    return text;
}

function tagged3(l1, u1, l2, u2, l3, u3) {
    var o = new ActiveXObject("Plexum.Plexum");
    o.ReDim(l1, u1, l2, u2, l3, u3);
    for (var i = l1; i <= u1; i++)
        for (var j = l2; j <= u2; j++)
            for (var k = l3; k <= u3; k++) o.Set(i + "," + j + "," + k, i, j, k);
    return o;
}

// A refusal: its code, then the array as it was. Two checks.
function checkRefused(o, call, expected, what) {
    var before = state(o);
    checkFailure(call, expected, what);
    checkEqual(state(o), before, what + ": the array as it was");
}

function testSort() {
    group("Sort");
    var t = holding(1, [3, 1, 2, 5, 4]);
    t.Sort();
    checkEqual(line(t), "1 2 3 4 5", "no argument");
    t.Sort(undefined, undefined, true);
    checkEqual(line(t), "5 4 3 2 1", "descending, undefined for the arguments left out");
    t.Sort(1, undefined, false, 0);
    checkEqual(line(t), "1 2 3 4 5", "every argument but the keys");

    t = table();
    t.Sort(1, nativeList([2, 3]), nativeList([false, true]));
    checkEqual(names(t), "cbaed", "two keys from native lists, one descending");
    t = table();
    t.Sort(1, 3, true);
    checkEqual(names(t), "cebad", "one key descending, ties in their order");
    t = table();
    t.Sort(1, 2);
    checkEqual(names(t), "baced", "one key, ties in their order");
}

function testJScriptNumbers() {
    group("NaN and infinities");
    var t = holding(1, [3, NaN, -Infinity, 1, Infinity, "a", NaN]);
    t.Sort();
    checkEqual(line(t), "-Infinity 1 3 Infinity NaN NaN a", "NaN after every number, before strings");
    t.Sort(undefined, undefined, true);
    checkEqual(line(t), "a NaN NaN Infinity 3 1 -Infinity", "descending: NaN before the numbers");
    t = holding(1, [null, undefined, true, "x", 2.5, false, 1]);
    t.Sort();
    checkEqual(line(t), "1 2.5 x false true null .", "null and undefined (Empty) last");
    t.Sort(undefined, undefined, true);
    checkEqual(line(t), "true false x 2.5 1 null .", "descending: still last");
    t = holding(1, [1, NaN, 2]);
    checkEqual(t.Find(NaN), 2, "Find: NaN equals NaN");
}

// Each string as its UTF-16 code units in hex, " " between strings.
function codes(o) {
    var all = [];
    for (var i = o.LowerBound(1); i <= o.UpperBound(1); i++) {
        var text = o(i), units = [];
        for (var k = 0; k < text.length; k++) units.push(text.charCodeAt(k).toString(16));
        all.push(units.join("+"));
    }
    return all.join(" ");
}

// Beyond ASCII (which Wine 8's VBScript cannot write: it has no ChrW).
function testBeyondAscii() {
    group("text beyond ASCII");
    var words = ["\u00e9", "f", "E", "\u00c9", "e", "e\u00e9"];
    var t = holding(1, words);
    t.Sort();
    checkEqual(codes(t), "45 65 65+e9 66 c9 e9", "binary: by code unit");
    t = holding(1, words);
    t.Sort(undefined, undefined, undefined, 1);
    checkEqual(codes(t), "45 65 e9 c9 65+e9 66", "text: an accent after its letter, case-blind ties in their order");
    checkEqual(t.Find("\u00c9", undefined, undefined, 1), 3, "text: Find is case-blind beyond ASCII too");
}

function testFindSearch() {
    group("Find and Search");
    var t = holding(0, [10, "10", 20.0, 10, null, "abc"]);
    checkEqual(t.Find(10), 0, "the first of two");
    checkEqual(t.Find("10"), 1, "a string is never a number");
    checkEqual(t.Find(99), null, "absent: null");
    checkEqual(t.Find("ABC"), null, "binary: case counts");
    checkEqual(t.Find("ABC", undefined, undefined, 1), 5, "text");
    t = table();
    checkEqual(t.Find(20, 1, 3), 2, "2-D: along the rows, in column 3");
    checkEqual(t.Find(2, 2, 3), 2, "2-D: along the columns, in row 3");
    t = holding(5, [10, 20, 20, 30]);
    checkEqual(t.Search(20), 6, "Search: the first of equal elements");
    checkEqual(t.Search(25), 8, "Search: between");
    checkEqual(t.Search(-Infinity), 5, "Search: below all");
    checkEqual(t.Search(NaN), 9, "Search: NaN after every number");
}

function testReorders() {
    group("Reverse, Transpose, Slice");
    var t = holding(3, ["a", "b", "c", "d"]);
    t.Reverse();
    checkEqual(line(t) + " " + t.LowerBound(1), "d c b a 3", "Reverse 1-D");
    t = tagged3(1, 2, 0, 1, 5, 7);
    t.Reverse(3);
    checkEqual(t(2, 1, 5), "2,1,7", "Reverse of dimension 3");
    t = tagged3(1, 2, 0, 1, 5, 7);
    t.Transpose(1, 3);
    checkEqual(t.LowerBound(1) + ".." + t.UpperBound(1) + " " + t.LowerBound(3) + ".." + t.UpperBound(3),
               "5..7 1..2", "Transpose 1, 3: the bounds swap");
    checkEqual(t(7, 0, 2), "2,0,7", "Transpose 1, 3: (i, j, k) goes to (k, j, i)");
    t = table();
    t.Transpose();
    checkEqual(t(3, 5), 40, "Transpose 2-D by default");

    t = holding(1, ["a", "b", "c", "d", "e"]);
    var v = new VBArray(t.Slice(1, 2, 4));
    checkEqual(v.dimensions() + " " + v.lbound(1) + " " + v.ubound(1) + " " + v.toArray().join(""), "1 2 4 bcd",
               "Slice through VBArray");
    t = table();
    v = new VBArray(t.Slice(1, 4, 5));
    checkEqual(v.lbound(1) + " " + v.ubound(1) + " " + v.lbound(2) + " " + v.ubound(2) + " " + v.getItem(5, 3), "4 5 1 3 40",
               "Slice of two rows");
    // A slice is a native array: the list of keys Sort takes.
    t = table();
    var keys = holding(0, [2, 3]);
    t.Sort(1, keys.Slice(1, 0, 1), true);
    checkEqual(names(t), "edcba", "keys from a Slice");
}

function testRanges() {
    group("InsertRange and DeleteRange");
    var t = holding(1, ["a", "b", "c"]);
    t.InsertRange(1, 2, 2);
    checkEqual(line(t), "a . . b c", "InsertRange");
    t.InsertRange(1, 2, 0);
    checkEqual(line(t), "a . . b c", "InsertRange count 0");
    t.DeleteRange(1, 2, 2);
    checkEqual(line(t), "a b c", "DeleteRange");
    t.DeleteRange(1, 1, 0);
    checkEqual(line(t), "a b c", "DeleteRange count 0");
}

function testRefusals() {
    group("refusals");
    var none = new ActiveXObject("Plexum.Plexum");
    checkFailure(function () { none.Sort(); }, BadIndex, "Sort without array");
    checkFailure(function () { var x = none.Find(1); }, BadIndex, "Find without array");
    checkFailure(function () { none.InsertRange(1, 1, 1); }, BadIndex, "InsertRange without array");

    var t = table();
    checkRefused(t, function () { t.Sort(3); }, BadIndex, "Sort of a dimension the array does not have");
    checkRefused(t, function () { t.Sort(1, 4); }, BadIndex, "a key outside the other dimension");
    checkRefused(t, function () { t.Sort(1, 1, false, 2); }, InvalidArgument, "compare 2");
    checkRefused(t, function () { t.Sort(1, nativeList([1, 2]), nativeList([true])); }, InvalidArgument,
                 "fewer descending flags than keys");
    checkRefused(t, function () { t.Sort("x"); }, TypeMismatch, "a dimension that is not a number");
    t.Set(new ActiveXObject("Plexum.Plexum"), 2, 1);
    checkRefused(t, function () { t.Sort(); }, TypeMismatch, "a key column holding an object");
    checkRefused(t, function () { var x = t.Find(t); }, TypeMismatch, "Find of an object");
    checkRefused(t, function () { var x = t.Search(1, 1, 9); }, BadIndex, "Search with a key outside");

    var three = tagged3(1, 2, 1, 2, 1, 2);
    checkRefused(three, function () { three.Sort(); }, BadIndex, "Sort of a 3-D array");
    checkRefused(three, function () { three.Reverse(4); }, BadIndex, "Reverse of a dimension the array does not have");
    checkRefused(three, function () { three.Transpose(1, 5); }, BadIndex, "Transpose with a dimension the array does not have");

    var one = holding(1, ["a", "b", "c"]);
    checkRefused(one, function () { one.Sort(1, 1); }, BadIndex, "a key for a 1-D array");
    checkRefused(one, function () { var x = one.Slice(1, 2, 4); }, BadIndex, "Slice past the upper bound");
    checkRefused(one, function () { var x = one.Slice(1, 3, 2); }, BadIndex, "Slice whose last is before its first");
    checkRefused(one, function () { one.InsertRange(1, 0, 1); }, BadIndex, "InsertRange below the lower bound");
    checkRefused(one, function () { one.InsertRange(1, 1, -1); }, InvalidArgument, "InsertRange of a negative count");
    checkRefused(one, function () { one.DeleteRange(1, 2, 3); }, BadIndex, "DeleteRange past the upper bound");
    checkRefused(one, function () { one.DeleteRange(1, 1, -1); }, InvalidArgument, "DeleteRange of a negative count");
    checkRefused(one, function () { one.DeleteRange(1, 1, 3); }, BadIndex, "the only dimension whole, AutoReDim on");
}

testSort();
testJScriptNumbers();
testBeyondAscii();
testFindSearch();
testReorders();
testRanges();
testRefusals();
finish();
