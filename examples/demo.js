// The same table from JScript: elements are written with Set (JScript cannot
// assign to a call) and read as t(i, j); a failure arrives in e.number as the
// module's result code. Run it with `cscript //nologo demo.js`.

// A host loads only the module of its own bitness: a 32-bit script host needs
// Plexum32.dll, a 64-bit one Plexum64.dll. Windows tells a process its kind in
// PROCESSOR_ARCHITECTURE: x86 for a 32-bit process, AMD64 for a 64-bit one.
var architecture = new ActiveXObject("WScript.Shell").Environment("Process")("PROCESSOR_ARCHITECTURE");
var bits = architecture == "x86" ? 32 : 64;
var module = "Plexum" + bits + ".dll";
WScript.Echo("A " + bits + "-bit script host (" + architecture + "): it uses " + module + ".");
WScript.Echo("");

var table;
try {
    table = new ActiveXObject("Plexum.Plexum");
} catch (e) {
    WScript.Echo("new ActiveXObject(\"Plexum.Plexum\") failed with 0x" + (e.number >>> 0).toString(16).toUpperCase() +
                 ": " + module + " is not registered for " + bits + "-bit hosts (README.md, \"Error 429\").");
    WScript.Quit(1);
}

function show(title, t) {
    WScript.Echo(title);
    for (var i = t.LowerBound(1); i <= t.UpperBound(1); i++) {
        var text = "    ";
        for (var j = t.LowerBound(2); j <= t.UpperBound(2); j++) {
            var cell = t(i, j);
            text += ((cell === undefined ? "." : cell) + "          ").substr(0, 10);
        }
        WScript.Echo(text.replace(/\s+$/, ""));
    }
    WScript.Echo("");
}

// Rows 1 to 2, columns 1 to 3.
table.ReDim(1, 2, 1, 3);
for (var r = 1; r <= 2; r++)
    for (var c = 1; c <= 3; c++)
        table.Set("r" + r + "c" + c, r, c);
show("A table of 2 rows and 3 columns:", table);

// A column in the middle; the cells behind it move right.
table.Insert(2, 2);
table.Set("new", 1, 2);
show("A column inserted at 2:", table);

// An index outside the bounds, read into a variable as a script reads a
// value: DISP_E_BADINDEX, 0x8002000B. (A bare `table(5, 1);` statement is a
// method call, which Wine's JScript fails with 0x80020003 instead.)
try {
    var x = table(5, 1);
    WScript.Echo("reading (5, 1) did not fail");
} catch (e) {
    WScript.Echo("Reading (5, 1) failed with 0x" + (e.number >>> 0).toString(16).toUpperCase());
}
WScript.Echo("");
WScript.Echo("Demo finished.");
