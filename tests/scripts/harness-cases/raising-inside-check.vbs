' A comparison that raises inside CheckEqual ends the check before it counts.
' expect: FAILED [plan] 0 checks ran, the plan is 1; by group: [inside] 0
Plan 1
Group "inside"
On Error Resume Next
CheckEqual Array(1, 2), 1, "an array compared with a number"
On Error GoTo 0
Finish
