' A script the harness passes: every check counted, an expected error looked
' at by CheckError, a condition computed first with its error checked.
Plan 6
Group "counted"
Dim a(2), ok, number
a(1) = "one"
Check a(1) = "one", "a condition that holds"
CheckEqual a(1), "one", "equal values"
CheckEqual a(0), Empty, "Empty equals Empty"
On Error Resume Next
ok = (a(99) = "x")
number = Err.Number
Err.Clear
On Error GoTo 0
CheckError number, 9, "the condition raised"
CheckEqual ok, Empty, "and was not assigned"
On Error Resume Next
a(99) = 1
CheckRaised Err.Number, "a write outside the bounds"
On Error GoTo 0
Finish
