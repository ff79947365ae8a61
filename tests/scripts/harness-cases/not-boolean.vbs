' A number given as a condition: any error, not only the expected one, would
' count as true.
' expect: FAILED [numbers] the call failed (the condition is Long 9, not a Boolean)
Plan 1
Group "numbers"
Dim a(2), v, number
On Error Resume Next
v = a(99)
number = Err.Number
Err.Clear
On Error GoTo 0
Check number, "the call failed"
Finish
