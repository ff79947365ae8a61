// Late-bound calls with more arguments than a member takes, as a JScript
// user makes them: each is refused with DISP_E_BADPARAMCOUNT and runs
// nothing (the elements and the shape stay as they were).

plan(8);

var BadParamCount = 0x8002000E;

function filled() {
    var o = new ActiveXObject("Plexum.Plexum");
    o.ReDim(1, 2);
    o.Set("a", 1);
    o.Set("b", 2);
    return o;
}

function state(o) { return o.LowerBound(1) + ".." + o.UpperBound(1) + " " + o(1) + " " + o(2); }

function testTooManyArguments() {
    group("too many arguments");
    var o = filled();
    checkFailure(function () { o.Clear(1); }, BadParamCount, "Clear with an argument");
    checkEqual(state(o), "1..2 a b", "the refused Clear cleared nothing");
    checkFailure(function () { o.AboutBox(1); }, BadParamCount, "AboutBox with an argument");
    checkFailure(function () { o.Insert(1, 1, 1); }, BadParamCount, "Insert with three arguments");
    checkFailure(function () { o.Delete(1, 1, 1); }, BadParamCount, "Delete with three arguments");
    checkFailure(function () { o.DeleteDim(1, 1); }, BadParamCount, "DeleteDim with two arguments");
    checkEqual(state(o), "1..2 a b", "nothing refused ran");
    o.Clear();
    checkEqual(state(o), "1..2 undefined undefined", "Clear with no argument still clears");
}

testTooManyArguments();
finish();
