// ToArray and FromArray from JScript: the result read through VBArray (its
// dimensions, bounds, elements and toArray), a round trip of the native
// array JScript holds, and the refusals as JScript sees them.

plan(15);

var TypeMismatch = 0x80020005;
var BadIndex = 0x8002000B;

var a = new ActiveXObject("Plexum.Plexum");
a.ReDim(1, 3, -1, 0);
for (var i = 1; i <= 3; i++)
    for (var j = -1; j <= 0; j++)
        a.Set(i + "," + j, i, j);

group("through VBArray");
var out = new VBArray(a.ToArray);
checkEqual(out.dimensions(), 2, "dimensions");
checkEqual(out.lbound(1), 1, "lower bound 1");
checkEqual(out.ubound(1), 3, "upper bound 1");
checkEqual(out.lbound(2), -1, "lower bound 2");
checkEqual(out.ubound(2), 0, "upper bound 2");
checkEqual(out.getItem(3, -1), "3,-1", "an element");
checkEqual(out.toArray().join(" "), "1,-1 2,-1 3,-1 1,0 2,0 3,0", "every element, dimension 1 fastest");

group("round trip");
var b = new ActiveXObject("Plexum.Plexum");
b.FromArray(a.ToArray);
checkEqual(b.Count(1), 3, "rows");
checkEqual(b.LowerBound(2), -1, "lower bound 2");
checkEqual(b(2, 0), "2,0", "an element");
a.Set("changed", 2, 0);
checkEqual(b(2, 0), "2,0", "a copy");

group("refusals");
checkFailure(function () { b.FromArray(5); }, TypeMismatch, "not an array");
checkFailure(function () { b.FromArray([1, 2]); }, TypeMismatch, "a JScript array is an object, not a native array");
checkEqual(b.Count(1), 3, "the array as it was");
var c = new ActiveXObject("Plexum.Plexum");
checkFailure(function () { var x = c.ToArray; }, BadIndex, "no array yet");

finish();
