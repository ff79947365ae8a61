' The installed module, created by its ProgIDs from the script host.
Plan 3
Group "installed"
Dim installed, versioned
Set installed = CreateObject("Plexum.Plexum")
installed.ReDim 1, 3, 0, 1
installed(2, 1) = "two, one"
CheckEqual installed(2, 1), "two, one", "a value written reads back"
CheckEqual installed.Count(1), 3, "Count(1)"
Set versioned = CreateObject("Plexum.Plexum.1")
versioned.ReDim 0, 0
CheckEqual versioned.UpperBound(1), 0, "the versioned ProgID makes an object too"
Set installed = Nothing
Set versioned = Nothing
Finish
