// Walking a Plexum from JScript with new Enumerator(a): atEnd, moveNext and
// item. The walk takes dimension 1 fastest, the order of the elements in
// memory; item() past the end is undefined.

plan(22);

function tag1(l, u) {
    var o = new ActiveXObject("Plexum.Plexum");
    o.ReDim(l, u);
    for (var i = l; i <= u; i++) o.Set(String(i), i);
    return o;
}

function tag2(l1, u1, l2, u2) {
    var o = new ActiveXObject("Plexum.Plexum");
    o.ReDim(l1, u1, l2, u2);
    for (var i = l1; i <= u1; i++)
        for (var j = l2; j <= u2; j++)
            o.Set(i + "," + j, i, j);
    return o;
}

function shown(value) { return value === undefined ? "." : String(value); }

function walked(o) {
    var seen = [];
    for (var e = new Enumerator(o); !e.atEnd(); e.moveNext()) seen.push(shown(e.item()));
    return seen.join(" ");
}

// Value's reads, dimension 1 fastest.
function byValue2(o) {
    var seen = [];
    for (var j = o.LowerBound(2); j <= o.UpperBound(2); j++)
        for (var i = o.LowerBound(1); i <= o.UpperBound(1); i++) seen.push(shown(o(i, j)));
    return seen.join(" ");
}

function testOrder() {
    group("order");
    checkEqual(walked(tag1(-1, 2)), "-1 0 1 2", "one dimension");
    var a = tag2(1, 3, -1, 0);
    checkEqual(walked(a), "1,-1 2,-1 3,-1 1,0 2,0 3,0", "two dimensions: dimension 1 fastest");
    checkEqual(walked(a), byValue2(a), "two dimensions, as Value reads them");

    var b = new ActiveXObject("Plexum.Plexum");
    b.ReDim(0, 1, 5, 5, 1, 2);
    for (var k = 1; k <= 2; k++)
        for (var i = 0; i <= 1; i++) b.Set(i + ",5," + k, i, 5, k);
    checkEqual(walked(b), "0,5,1 1,5,1 0,5,2 1,5,2", "three dimensions");
}

function testEnumerator() {
    group("Enumerator");
    var a = new ActiveXObject("Plexum.Plexum");
    a.ReDim(1, 3);
    a.Set(7, 1);
    a.Set("seven", 2);
    var e = new Enumerator(a);
    checkEqual(e.atEnd(), false, "not at the end at first");
    checkEqual(e.item(), 7, "the first element, a number");
    checkEqual(e.item(), 7, "item() does not move");
    e.moveNext();
    checkEqual(e.item(), "seven", "the second, a string");
    e.moveNext();
    checkEqual(e.item(), undefined, "an element never written");
    checkEqual(e.atEnd(), false, "still an element");
    e.moveNext();
    checkEqual(e.atEnd(), true, "at the end");
    checkEqual(e.item(), undefined, "item() at the end");
    e.moveFirst();
    checkEqual(e.item(), 7, "moveFirst starts over");

    var none = new Enumerator(new ActiveXObject("Plexum.Plexum"));
    checkEqual(none.atEnd(), true, "no array: at the end at once");
    checkEqual(none.item(), undefined, "no array: no item");

    // Two enumerators over one array walk independently.
    var x = new Enumerator(tag1(1, 3));
    var y = new Enumerator(tag1(1, 3));
    x.moveNext();
    checkEqual(x.item() + y.item(), "21", "independent walks");

    // The enumerator keeps the array alive when the script lets it go.
    var kept = new Enumerator(tag1(4, 5));
    CollectGarbage();
    checkEqual(kept.item(), "4", "the array lives with its enumerator");
}

function testReshapes() {
    group("reshapes during the walk");
    // Deleting the current element: the next moves into its place and the
    // walk, going on by position, passes it.
    var a = tag1(1, 6), seen = [];
    for (var e = new Enumerator(a); !e.atEnd(); e.moveNext()) {
        var v = e.item();
        seen.push(v);
        for (var i = a.LowerBound(1); i <= a.UpperBound(1); i++) {
            if (a(i) === v) { a.Delete(1, i); break; }
        }
    }
    checkEqual(seen.join(" "), "1 3 5", "handed out");
    var kept = [];
    for (var i = a.LowerBound(1); i <= a.UpperBound(1); i++) kept.push(a(i));
    checkEqual(kept.join(" "), "2 4 6", "kept");

    // An Enumerator holds the item it fetched last (a copy); after a change
    // it goes on by position over what is there now. Clear and a growing
    // ReDim:
    var b = tag1(1, 3);
    var f = new Enumerator(b);
    f.moveNext();
    b.Clear();
    b.ReDim(1, 4);
    var rest = [];
    for (; !f.atEnd(); f.moveNext()) rest.push(shown(f.item()));
    checkEqual(rest.join(" "), "2 . .", "after Clear and ReDim");

    // A shrinking ReDim below the position ends the walk.
    var c = tag1(1, 5);
    var g = new Enumerator(c);
    g.moveNext();
    g.moveNext();
    c.ReDim(1, 2);
    checkEqual(g.item(), "3", "the item fetched before the change");
    g.moveNext();
    checkEqual(g.atEnd(), true, "ended by the shrink");
}

testOrder();
testEnumerator();
testReshapes();
finish();
