' More checks than the plan says.
' expect: FAILED [plan] 2 checks ran, the plan is 1; by group: [extra] 2
Plan 1
Group "extra"
Check True, "the planned check"
Check True, "one more"
Finish
