' For Each over a Plexum, as a VBScript user writes it. Elements carry their
' own indices ("2,3"), so an element out of order shows where it came from.
' The walk takes dimension 1 fastest, as For Each does over a native array.

Plan 34

' The elements as Value reads them, dimension 1 fastest, separated by " ".
Function ByValue1(o)
    Dim i, text
    text = ""
    For i = o.LowerBound(1) To o.UpperBound(1)
        text = text & " " & o(i)
    Next
    ByValue1 = Trim(text)
End Function

Function ByValue2(o)
    Dim i, j, text
    text = ""
    For j = o.LowerBound(2) To o.UpperBound(2)
        For i = o.LowerBound(1) To o.UpperBound(1)
            text = text & " " & o(i, j)
        Next
    Next
    ByValue2 = Trim(text)
End Function

Function ByValue3(o)
    Dim i, j, k, text
    text = ""
    For k = o.LowerBound(3) To o.UpperBound(3)
        For j = o.LowerBound(2) To o.UpperBound(2)
            For i = o.LowerBound(1) To o.UpperBound(1)
                text = text & " " & o(i, j, k)
            Next
        Next
    Next
    ByValue3 = Trim(text)
End Function

Function Walked(o)
    Dim v, text
    text = ""
    For Each v In o
        If IsEmpty(v) Then text = text & " ." Else text = text & " " & v
    Next
    Walked = Trim(text)
End Function

Function Tagged1(l, u)
    Dim o, i
    Set o = CreateObject("Plexum.Plexum")
    o.ReDim l, u
    For i = l To u
        o(i) = CStr(i)
    Next
    Set Tagged1 = o
End Function

Function Tagged2(l1, u1, l2, u2)
    Dim o, i, j
    Set o = CreateObject("Plexum.Plexum")
    o.ReDim l1, u1, l2, u2
    For i = l1 To u1
        For j = l2 To u2
            o(i, j) = i & "," & j
        Next
    Next
    Set Tagged2 = o
End Function

' Counts its own ends, so a test sees when the array let go of its elements.
Dim Terminated
Terminated = 0
Class Tracked
    Public Name
    Private Sub Class_Terminate()
        Terminated = Terminated + 1
    End Sub
End Class

' A Tracked element's name, or what arrived in its place.
Function NameOf(v)
    If IsObject(v) Then NameOf = v.Name Else NameOf = Describe(v)
End Function

Function TrackedArray(n)
    Dim o, i, t
    Set o = CreateObject("Plexum.Plexum")
    o.ReDim 1, n
    For i = 1 To n
        Set t = New Tracked
        t.Name = CStr(i)
        o.Set t, i
    Next
    Set TrackedArray = o
End Function

Sub TestOrder()
    Group "order"
    Dim a, i, j, k
    Set a = Tagged1(-2, 2)
    CheckEqual Walked(a), "-2 -1 0 1 2", "one dimension"
    CheckEqual Walked(a), ByValue1(a), "one dimension, as Value reads it"

    Set a = Tagged2(1, 3, -1, 0)
    CheckEqual Walked(a), "1,-1 2,-1 3,-1 1,0 2,0 3,0", "two dimensions: dimension 1 fastest"
    CheckEqual Walked(a), ByValue2(a), "two dimensions, as Value reads it"

    Set a = CreateObject("Plexum.Plexum")
    a.ReDim 2, 3, 0, 1, -1, 0
    For i = 2 To 3
        For j = 0 To 1
            For k = -1 To 0
                a(i, j, k) = i & "," & j & "," & k
            Next
        Next
    Next
    CheckEqual Walked(a), ByValue3(a), "three dimensions, as Value reads it"
    CheckEqual Walked(a), "2,0,-1 3,0,-1 2,1,-1 3,1,-1 2,0,0 3,0,0 2,1,0 3,1,0", _
        "three dimensions: dimension 1 fastest"

    ' The same order as For Each over a native array of the same shape.
    Dim native(1, 2), text, v
    Set a = CreateObject("Plexum.Plexum")
    a.ReDim 0, 1, 0, 2
    For i = 0 To 1
        For j = 0 To 2
            native(i, j) = i & "," & j
            a(i, j) = i & "," & j
        Next
    Next
    text = ""
    For Each v In native
        text = text & " " & v
    Next
    CheckEqual Walked(a), Trim(text), "as over a native array"
End Sub

Sub TestValues()
    Group "values"
    Dim a, v, n, t
    Set a = CreateObject("Plexum.Plexum")
    a.ReDim 1, 4
    a(1) = 7
    a(2) = "seven"
    Set t = New Tracked
    t.Name = "object"
    a.Set t, 3
    n = 0
    For Each v In a
        n = n + 1
        Select Case n
        Case 1: CheckEqual v, 7, "a number"
        Case 2: CheckEqual v, "seven", "a string"
        Case 3: Check IsObject(v), "an object element arrives as the object"
                CheckEqual NameOf(v), "object", "the same object"
        Case 4: Check IsEmpty(v), "an element never written is Empty"
        End Select
    Next
    CheckEqual n, 4, "every element once"

    ' The loop variable is a copy: changing it leaves the element alone.
    For Each v In a
        v = "changed"
    Next
    CheckEqual a(2), "seven", "the element is unchanged"

    ' No array yet: the loop body never runs.
    Set a = CreateObject("Plexum.Plexum")
    n = 0
    For Each v In a
        n = n + 1
    Next
    CheckEqual n, 0, "no array"
    a.ReDim 1, 0
    For Each v In a
        n = n + 1
    Next
    CheckEqual n, 0, "an empty dimension"
End Sub

Sub TestNested()
    Group "nested loops over one array"
    Dim a, x, y, text, n
    Set a = Tagged1(1, 3)
    text = ""
    n = 0
    For Each x In a
        For Each y In a
            text = text & " " & x & y
            n = n + 1
        Next
    Next
    CheckEqual n, 9, "every pair"
    CheckEqual Trim(text), "11 12 13 21 22 23 31 32 33", "each loop has a walk of its own"
End Sub

Sub TestExitFor()
    Group "Exit For, then release"
    Dim a, v, n
    Terminated = 0
    Set a = TrackedArray(4)
    n = 0
    For Each v In a
        n = n + 1
        If v.Name = "2" Then Exit For
    Next
    CheckEqual n, 2, "the loop stopped"
    CheckEqual Terminated, 0, "every element is still held"
    Set v = Nothing
    Set a = Nothing
    CheckEqual Terminated, 4, "releasing the object after Exit For releases every element"

    ' A new walk after Exit For starts at the beginning.
    Set a = Tagged1(1, 3)
    For Each v In a
        Exit For
    Next
    CheckEqual Walked(a), "1 2 3", "a new loop starts over"
End Sub

Sub TestReshapeInLoop()
    Group "reshapes inside the loop"
    Dim a, v, i, seen

    ' Deleting the current element: the next one moves into its place and
    ' the walk, going on by position, passes it.
    Set a = Tagged1(1, 6)
    seen = ""
    For Each v In a
        seen = seen & " " & v
        For i = a.LowerBound(1) To a.UpperBound(1)
            If a(i) = v Then
                a.Delete 1, i
                Exit For
            End If
        Next
    Next
    CheckEqual Trim(seen), "1 3 5", "the elements handed out"
    CheckEqual ByValue1(a), "2 4 6", "the elements kept"

    ' Deleting the current row of two dimensions: after "1,1" the rows left
    ' are the old rows 2 and 3, walked on from position 2.
    Set a = Tagged2(1, 3, 1, 2)
    seen = ""
    For Each v In a
        seen = seen & " " & v
        If v = "1,1" Then a.Delete 1, 1
    Next
    CheckEqual Trim(seen), "1,1 3,1 2,2 3,2", "the walk after the row went"
    CheckEqual ByValue2(a), "2,1 3,1 2,2 3,2", "the rows kept"

    ' Deleting every element as it is handed out, with objects: none is
    ' lost or released twice.
    Terminated = 0
    Set a = TrackedArray(5)
    seen = ""
    For Each v In a
        seen = seen & " " & v.Name
        For i = a.LowerBound(1) To a.UpperBound(1)
            If a(i).Name = v.Name Then
                a.Delete 1, i
                Exit For
            End If
        Next
    Next
    CheckEqual Trim(seen), "1 3 5", "objects handed out"
    Set v = Nothing
    CheckEqual Terminated, 3, "the deleted objects are released"
    Set a = Nothing
    CheckEqual Terminated, 5, "the kept objects go with the array"

    ' Clear: the walk goes on over the emptied elements.
    Set a = Tagged1(1, 4)
    seen = ""
    For Each v In a
        If IsEmpty(v) Then seen = seen & " ." Else seen = seen & " " & v
        If v = "2" Then a.Clear
    Next
    CheckEqual Trim(seen), "1 2 . .", "after Clear"

    ' ReDim: a grown array is walked to its new end, a shrunk one ends early.
    Set a = Tagged1(1, 2)
    seen = ""
    For Each v In a
        If IsEmpty(v) Then seen = seen & " ." Else seen = seen & " " & v
        If v = "1" Then a.ReDim 1, 4
    Next
    CheckEqual Trim(seen), "1 2 . .", "after a growing ReDim"
    Set a = Tagged1(1, 5)
    seen = ""
    For Each v In a
        seen = seen & " " & v
        If v = "2" Then a.ReDim 1, 3
    Next
    CheckEqual Trim(seen), "1 2 3", "after a shrinking ReDim"

    ' InsertDim: the walk goes on in the storage order of the new shape.
    Set a = Tagged1(1, 3)
    seen = ""
    For Each v In a
        If IsEmpty(v) Then seen = seen & " ." Else seen = seen & " " & v
        If v = "1" Then a.InsertDim 2, 0, 1
    Next
    CheckEqual Trim(seen), "1 2 3 . . .", "after InsertDim"

    ' The last index deleted with AutoReDim off: no array is left, the loop ends.
    Set a = Tagged1(1, 1)
    a.ReDim 1, 1, 1, 3
    a(1, 1) = "a"
    a(1, 2) = "b"
    a(1, 3) = "c"
    a.AutoReDim = False
    seen = ""
    For Each v In a
        seen = seen & " " & v
        a.Delete 1, 1
    Next
    CheckEqual Trim(seen), "a", "no array left"
End Sub

TestOrder
TestValues
TestNested
TestExitFor
TestReshapeInLoop
Finish
