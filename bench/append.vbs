' Appending from a script under the real script host: N Inserts at the end of
' a one-dimensional Plexum, each followed by a late-bound write of the new
' element, against N late-bound element writes alone (the baseline), in the
' same run. A run past the budget stops and says how far it came.
'   cscript //nologo append.vbs N BUDGET_SECONDS
Option Explicit
Dim n, budget, a, k, t0, tAppend, tWrite, done, note
n = CLng(WScript.Arguments(0))
budget = CDbl(WScript.Arguments(1))
Set a = CreateObject("Plexum.Plexum")
a.ReDim 1, 1
done = n
t0 = Timer
For k = 2 To n
    a.Insert 1, k
    a(k) = k
    If (k And 1023) = 0 Then
        If Timer - t0 > budget Then
            done = k
            Exit For
        End If
    End If
Next
tAppend = Timer - t0
If a.UpperBound(1) <> done Then
    WScript.Echo "  !! appending left " & a.UpperBound(1) & " elements, not " & done
    WScript.Quit 1
End If
t0 = Timer
For k = 2 To done
    a(k) = k
Next
tWrite = Timer - t0
If tWrite <= 0 Then tWrite = 0.001
note = ""
If done < n Then note = "stopped after " & done & " appends (" & budget & " s budget)"

Function Pad(s, width)
    Pad = s & Space(width - Len(s))
    If Len(s) >= width Then Pad = s & " "
End Function
Function Num(x, width)
    Dim s : s = FormatNumber(x, 3, -1, 0, 0)
    If Len(s) < width Then s = Space(width - Len(s)) & s
    Num = s
End Function

WScript.Echo Pad("Script", 11) & Pad("Insert at the end + a(k) = k", 35) & Pad(CStr(n), 14) & _
    Num(tAppend / (done - 1) * 1e6, 10) & " us  " & Pad("late-bound a(k) = k alone", 30) & _
    Num(tWrite / (done - 1) * 1e6, 10) & " us  " & Num(tAppend / tWrite, 7) & "x           " & note
