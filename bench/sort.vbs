' Sorting from a script under the real script host: Sort of N random
' numbers in a Plexum (one call; the array is set anew by FromArray before
' each, untimed) against a quicksort written in the script over a native
' array of M of the same kind of numbers, in the same run. Sort is timed
' over REPEATS calls to be measurable; both results are checked sorted.
'   cscript //nologo sort.vbs N M REPEATS
Option Explicit
Dim n, m, repeats, src, q, a, i, k, t0, tSort, tQuick, ok

n = CLng(WScript.Arguments(0))
m = CLng(WScript.Arguments(1))
repeats = CLng(WScript.Arguments(2))
Randomize 7
ReDim src(n - 1)
For i = 0 To n - 1 : src(i) = Rnd * 1000000 : Next
ReDim q(m - 1)
For i = 0 To m - 1 : q(i) = Rnd * 1000000 : Next

Sub QuickSort(v, ByVal lo, ByVal hi)
    Dim p, l, h, t
    Do While lo < hi
        p = v((lo + hi) \ 2) : l = lo : h = hi
        Do While l <= h
            Do While v(l) < p : l = l + 1 : Loop
            Do While v(h) > p : h = h - 1 : Loop
            If l <= h Then t = v(l) : v(l) = v(h) : v(h) = t : l = l + 1 : h = h - 1
        Loop
        If h - lo < hi - l Then
            QuickSort v, lo, h : lo = l
        Else
            QuickSort v, l, hi : hi = h
        End If
    Loop
End Sub

t0 = Timer
QuickSort q, 0, m - 1
tQuick = Timer - t0
ok = True
For i = 1 To m - 1 : If q(i - 1) > q(i) Then ok = False
Next

Set a = CreateObject("Plexum.Plexum")
tSort = 0
For k = 1 To repeats
    a.FromArray src
    t0 = Timer
    a.Sort
    tSort = tSort + (Timer - t0)
Next
tSort = tSort / repeats
Dim back : back = a.ToArray
For i = 1 To n - 1 : If back(i - 1) > back(i) Then ok = False
Next

If Not ok Then
    WScript.Echo "sort.vbs: a result is not in order"
Else
    WScript.Echo "Sort of " & n & " numbers: " & FormatNumber(tSort * 1000, 1) & " ms; script quicksort of " & _
        m & ": " & FormatNumber(tQuick * 1000, 0) & " ms; ratio " & FormatNumber(tSort / tQuick, 4) & _
        " (target < 0.02)"
End If
