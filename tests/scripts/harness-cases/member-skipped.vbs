' A member call that fails under On Error Resume Next: the check whose
' argument it is never runs.
' expect: FAILED [plan] 1 checks ran, the plan is 2; by group: [skipped] 1
Plan 2
Group "skipped"
Dim o
Set o = CreateObject("Plexum.Plexum")
o.ReDim 1, 3
On Error Resume Next
CheckEqual o.Value(99), Empty, "Value outside the bounds"
On Error GoTo 0
CheckEqual o.UpperBound(1), 3, "the check after it"
Finish
