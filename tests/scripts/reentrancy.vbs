' Script objects that call back into the Plexum that holds them: a class whose
' Class_Terminate calls a member of the same object while that object is
' releasing it (Clear, ReDim, Delete, an overwriting write, the final
' release), and an object whose default property reads or reshapes the array
' while it is converted as an index. Each row states the array left and the
' calls from releases that failed. The script runs with the host's heap
' checking on, so a release that touched a half-changed store fails the run
' even where the script's checks pass.

Plan 35

Dim g, terminated, seen

' What a hook's Class_Terminate does to g. A call that fails is noted in
' seen (an error inside Class_Terminate reaches no one), and each row checks
' seen: a refused call would otherwise pass for one that did nothing.
Class Hook
    Public Action
    Private Sub Class_Terminate()
        terminated = terminated + 1
        On Error Resume Next
        Select Case Action
            Case "Clear": g.Clear
            Case "ReDim 1, 8": g.ReDim 1, 8
            Case "ReDim 1, 1": g.ReDim 1, 1
            Case "Insert 1, 1": g.Insert 1, 1
            Case "Delete 1, 1": g.Delete 1, 1
            Case "InsertDim 1, 0, 0": g.InsertDim 1, 0, 0
            Case "read": seen = seen & g.Count(1) & ":" & IsObject(g(g.UpperBound(1))) & " "
            Case "write": g(1) = "w"
        End Select
        If Err.Number <> 0 Then seen = seen & "error " & Err.Number & " "
        Err.Clear
    End Sub
End Class

' An index whose default property runs an action on g first.
Class Index
    Public Action
    Public Answer
    Public Default Property Get Value()
        Select Case Action
            Case "read": seen = g(3, 0)
            Case "Insert 2, 0": g.Insert 2, 0
            Case "Delete 1, 1": g.Delete 1, 1
            Case "Clear": g.Clear
        End Select
        Value = Answer
    End Property
End Class

Function NewHook(action)
    Dim h
    Set h = New Hook
    h.Action = action
    Set NewHook = h
End Function

Function NewIndex(action, answer)
    Dim s
    Set s = New Index
    s.Action = action
    s.Answer = answer
    Set NewIndex = s
End Function

' 1..n of g: "." for empty, "H" for a hook, the value otherwise.
Function Picture()
    Dim k, text
    text = g.LowerBound(1) & ".." & g.UpperBound(1) & ":"
    For k = g.LowerBound(1) To g.UpperBound(1)
        If IsObject(g(k)) Then
            text = text & " H"
        ElseIf IsEmpty(g(k)) Then
            text = text & " ."
        Else
            text = text & " " & g(k)
        End If
    Next
    Picture = text
End Function

' A fresh g of 1..4 whose elements are hooks doing `action`.
Sub FourHooks(action)
    Dim k
    Set g = Nothing  ' the last row's hooks terminate now, finding no object
    Set g = CreateObject("Plexum.Plexum")
    g.ReDim 1, 4
    For k = 1 To 4
        g.Set NewHook(action), k
    Next
    terminated = 0
    seen = ""
End Sub

Group "the crash of a Class_Terminate that calls Clear during Clear"
FourHooks "Clear"
g.Clear
CheckEqual Picture(), "1..4: . . . .", "every element emptied, the shape kept"
CheckEqual terminated, 4, "every hook terminated once"
CheckEqual seen, "", "no Clear from a release failed"

Group "Clear, each hook reshaping"
FourHooks "ReDim 1, 8"
g.Clear
CheckEqual Picture(), "1..8: . . . . . . . .", "ReDim 1, 8 from inside Clear"
CheckEqual terminated, 4, "ReDim: every hook terminated once"
CheckEqual seen, "", "no ReDim from a release failed"
FourHooks "Insert 1, 1"
g.Clear
CheckEqual Picture(), "1..8: . . . . . . . .", "each Insert makes Clear start again over the new shape"
CheckEqual terminated, 4, "Insert: every hook terminated once"
CheckEqual seen, "", "no Insert from a release failed"
FourHooks "Delete 1, 1"
g.Clear
CheckEqual Picture(), "1..1: .", "each Delete down to one element, which Clear empties"
CheckEqual terminated, 4, "Delete: every hook terminated once"
CheckEqual seen, "error 9 ", "only the Delete of the one element left is refused (DISP_E_BADINDEX)"
FourHooks "read"
g.Clear
CheckEqual seen, "4:True 4:True 4:True 4:False ", "each release sees the whole shape, the slots after it not yet emptied"
CheckEqual Picture(), "1..4: . . . .", "reads from inside Clear"
FourHooks "write"
g.Clear
CheckEqual Picture(), "1..4: w . . .", "a write behind Clear's place stays"
CheckEqual seen, "", "no write from a release failed"

Group "ReDim, Delete and writes that release a hook"
FourHooks "Clear"
g.ReDim 1, 2
CheckEqual Picture(), "1..2: . .", "ReDim 1, 2: the dropped hooks clear the rest"
CheckEqual terminated, 4, "the dropped and then the cleared hooks terminated once each"
CheckEqual seen, "", "no Clear from a release during ReDim failed"
FourHooks "ReDim 1, 1"
g.Delete 1, 2
CheckEqual Picture(), "1..1: H", "Delete: the release's ReDim 1, 1 acts on the shape Delete left"
CheckEqual seen, "", "the ReDim from the release during Delete did not fail"
FourHooks "InsertDim 1, 0, 0"
g.Delete 1, 4
CheckEqual g.Count(1) & " " & g.Count(2), "1 3", "Delete then InsertDim from its release"
CheckEqual terminated, 1, "only the deleted hook terminated"
CheckEqual seen, "", "the InsertDim from the release did not fail"
FourHooks "ReDim 1, 1"
g(3) = 7
CheckEqual Picture(), "1..1: H", "the write installs 7, then the old value's release shrinks the array"
CheckEqual seen, "", "the ReDim from the release during the write did not fail"
FourHooks "Insert 1, 1"
g.Set "s", 2
CheckEqual Picture(), "1..5: . H s H H", "Set installs s, then the old value's release inserts before it"
CheckEqual seen, "", "the Insert from the release during Set did not fail"

Group "the final release"
FourHooks "none"
Set g = Nothing
CheckEqual terminated, 4, "every hook terminated when the object went"

Group "an index whose default property calls back"
Dim i, j, v
Set g = CreateObject("Plexum.Plexum")
g.ReDim 1, 3, 0, 2
For i = 1 To 3
    For j = 0 To 2
        g(i, j) = i & "," & j
    Next
Next
v = g(2, NewIndex("read", 1))
CheckEqual v, "2,1", "g(2, s) where s reads g(3, 0) gives element (2, 1)"
CheckEqual seen, "3,0", "the default property read its own element"
v = g(2, NewIndex("Insert 2, 0", 1))
CheckEqual v, "2,0", "an Insert by the index shifts the columns before the read"
g(2, NewIndex("Delete 1, 1", 1)) = "w"
CheckEqual g(2, 1), "w", "a Delete by the index: the write lands in the shape it left"
CheckEqual g(1, 1), "2,0", "the row that was 2 is now 1"
v = g(1, NewIndex("Clear", 2))
CheckEqual IsEmpty(v), True, "a Clear by the index empties before the read"

Finish
