' A script that states no plan.
' expect: FAILED [plan] 1 checks ran, but the script states no Plan
Group "unplanned"
Check True, "a check"
Finish
