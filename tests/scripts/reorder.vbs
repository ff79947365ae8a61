' Sort, Find, Search, Reverse, Transpose, Slice, InsertRange and DeleteRange
' (IPlexumArrays2) from VBScript, late-bound, as a user writes them: the
' main paths, optional arguments left out from the right or left empty, the
' order across types, text against binary comparison, stability, and every
' refusal with its code and the array as it was.
' Every value checked is computed first, so an error shows as a failed check.
Plan 195

Const BadIndex = 9          ' DISP_E_BADINDEX
Const InvalidArgument = 5   ' E_INVALIDARG
Const TypeMismatch = 13     ' DISP_E_TYPEMISMATCH

Class Marker
    Public Name
End Class

' A value with its type: "Integer 3", "String a", "Null", "Empty"; a date
' as the number it is.
Function Typed(v)
    If IsObject(v) Then
        Typed = "Object"
    ElseIf IsEmpty(v) Or IsNull(v) Then
        Typed = TypeName(v)
    ElseIf IsArray(v) Then
        Typed = "Array"
    ElseIf VarType(v) = vbDate Then
        Typed = "Date " & CStr(CDbl(v))
    Else
        Typed = TypeName(v) & " " & CStr(v)
    End If
End Function

' A 1-D object's elements, " " between them ("." for Empty).
Function Line(o)
    Dim i, text, v
    text = ""
    For i = o.LowerBound(1) To o.UpperBound(1)
        v = o(i)
        If IsEmpty(v) Then v = "."
        If text <> "" Then text = text & " "
        text = text & v
    Next
    Line = text
End Function

' A 1-D object's elements with their types, ", " between them.
Function TypedLine(o)
    Dim i, text
    text = ""
    For i = o.LowerBound(1) To o.UpperBound(1)
        If text <> "" Then text = text & ", "
        text = text & Typed(o(i))
    Next
    TypedLine = text
End Function

' A 2-D object: rows separated by " | ", elements by " " ("." for Empty).
Function Grid(o)
    Dim i, j, text, row, v
    text = ""
    For i = o.LowerBound(1) To o.UpperBound(1)
        row = ""
        For j = o.LowerBound(2) To o.UpperBound(2)
            v = o(i, j)
            If IsEmpty(v) Then v = "."
            If row <> "" Then row = row & " "
            row = row & v
        Next
        If text <> "" Then text = text & " | "
        text = text & row
    Next
    Grid = text
End Function

' The shape and every element in storage order: what a refusal must keep.
Function State(o)
    Dim d, text, e
    text = ""
    For d = 1 To 4
        text = text & o.LowerBound(d) & ".." & o.UpperBound(d) & " "
    Next
    text = text & ":"
    For Each e In o
        text = text & " " & Typed(e)
    Next
    State = text
End Function

' A 1-D object from lower on, holding the words of text.
Function Words(lower, text)
    Dim o, k, parts
    parts = Split(text, " ")
    Set o = CreateObject("Plexum.Plexum")
    o.ReDim lower, lower + UBound(parts)
    For k = 0 To UBound(parts)
        o(lower + k) = parts(k)
    Next
    Set Words = o
End Function

' A 1-D object from lower on, holding the elements of a script array.
Function Holding(lower, values)
    Dim o, k
    Set o = CreateObject("Plexum.Plexum")
    o.ReDim lower, lower + UBound(values)
    For k = 0 To UBound(values)
        o(lower + k) = values(k)
    Next
    Set Holding = o
End Function

' Elements tagged with their own indices ("2,3" or "2,3,1").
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

Function Tagged3(l1, u1, l2, u2, l3, u3)
    Dim o, i, j, k
    Set o = CreateObject("Plexum.Plexum")
    o.ReDim l1, u1, l2, u2, l3, u3
    For i = l1 To u1
        For j = l2 To u2
            For k = l3 To u3
                o(i, j, k) = i & "," & j & "," & k
            Next
        Next
    Next
    Set Tagged3 = o
End Function

' The table the 2-D sorts use: rows 1 to 5 of name, group, score.
Function Table()
    Dim o, rows, r, cells
    rows = Array("e 2 30", "b 1 20", "d 2 10", "a 1 20", "c 1 40")
    Set o = CreateObject("Plexum.Plexum")
    o.ReDim 1, 5, 1, 3
    For r = 1 To 5
        cells = Split(rows(r - 1), " ")
        o(r, 1) = cells(0)
        o(r, 2) = CLng(cells(1))
        o(r, 3) = CLng(cells(2))
    Next
    Set Table = o
End Function

' The names of the table's rows, in row order.
Function Names(o)
    Dim r, text
    text = ""
    For r = o.LowerBound(1) To o.UpperBound(1)
        text = text & o(r, 1)
    Next
    Names = text
End Function

' A refusal: its error, then the array as it was. Two checks.
Sub CheckRefused(number, expected, o, before, what)
    Dim after
    Err.Clear
    after = State(o)
    Record number = expected, what & ": Err.Number " & number & ", expected " & expected
    CheckEqual after, before, what & ": the array as it was"
End Sub

Sub TestSortOneDimension()
    Group "Sort, one dimension"
    Dim t, text
    Set t = Holding(1, Array(3, 1, 2, 5, 4))
    t.Sort
    text = Line(t)
    CheckEqual text, "1 2 3 4 5", "no argument: ascending"
    t.Sort , , True
    text = Line(t)
    CheckEqual text, "5 4 3 2 1", "descending, dimension and keys left empty"
    t.Sort 1
    text = Line(t)
    CheckEqual text, "1 2 3 4 5", "dimension 1 given"
    t.Sort 1, , False, 0
    text = Line(t)
    CheckEqual text, "1 2 3 4 5", "every argument but the keys"
    t.Sort , , , 0
    text = Line(t)
    CheckEqual text, "1 2 3 4 5", "compare alone"

    Set t = Words(-3, "pear apple fig")
    t.Sort
    text = Line(t) & " " & t.LowerBound(1) & " " & t.UpperBound(1)
    CheckEqual text, "apple fig pear -3 -1", "strings; the bounds kept"

    Set t = Holding(1, Array(2))
    t.Sort
    CheckEqual Line(t), "2", "one element"
    Set t = CreateObject("Plexum.Plexum")
    t.ReDim 1, 0
    t.Sort
    CheckEqual t.Count(1), 0, "no element"
End Sub

Sub TestOrderAcrossTypes()
    Group "the order across types"
    Dim t, values, text, mixed
    values = Array(Empty, "b", True, CInt(3), Null, "A", CCur(1.5), False, 2.5, "a", CByte(7), CLng(-4), CDate(1), CSng(0.5), "", "ab")
    Set t = Holding(1, values)
    t.Sort
    text = TypedLine(t)
    CheckEqual text, "Long -4, Single 0.5, Date 1, Currency 1.5, Double 2.5, Integer 3, Byte 7, String , String A, String a, String ab, String b, Boolean False, Boolean True, Null, Empty", _
        "ascending: numbers by value, strings, Booleans, Null, Empty"
    t.Sort , , True
    text = TypedLine(t)
    CheckEqual text, "Boolean True, Boolean False, String b, String ab, String a, String A, String , Byte 7, Integer 3, Double 2.5, Currency 1.5, Date 1, Single 0.5, Long -4, Null, Empty", _
        "descending: reversed but for Null and Empty, still last"

    ' Equal values of different types are ties, and keep their order.
    mixed = Array(CDbl(3), CLng(1), CInt(3), CDate(1), CCur(3), CByte(1))
    Set t = Holding(1, mixed)
    t.Sort
    text = TypedLine(t)
    CheckEqual text, "Long 1, Date 1, Byte 1, Double 3, Integer 3, Currency 3", "equal across types: stable ascending"
    t.Sort , , True
    text = TypedLine(t)
    CheckEqual text, "Double 3, Integer 3, Currency 3, Long 1, Date 1, Byte 1", "equal across types: stable descending"

    ' Large and small numbers of every type against each other.
    values = Array(CDbl(1E+300), CCur(922337203685477), CLng(2147483647), CDbl(-1E+300), CSng(-3.5), CInt(-32768), CDbl(0.001))
    Set t = Holding(0, values)
    t.Sort
    text = TypedLine(t)
    CheckEqual text, "Double -1E+300, Integer -32768, Single -3.5, Double 0.001, Long 2147483647, Currency 922337203685477, Double 1E+300", "numbers far apart"

    ' A number never sorts among strings, whatever the string says.
    values = Array("10", 9, "9", 10)
    Set t = Holding(1, values)
    t.Sort
    text = TypedLine(t)
    CheckEqual text, "Integer 9, Integer 10, String 10, String 9", "numbers before strings of digits, the strings by code"
End Sub

Sub TestTextAndBinary()
    Group "text against binary"
    Dim t, text
    Set t = Words(1, "b B a A Z _")
    t.Sort
    text = Line(t)
    CheckEqual text, "A B Z _ a b", "binary (0): by character code"
    Set t = Words(1, "b B a A Z _")
    t.Sort , , , 1
    text = Line(t)
    CheckEqual text, "_ a A b B Z", "text (1): case-blind, ties kept in order"
    Set t = Words(1, "b B a A Z _")
    t.Sort , , True, 1
    text = Line(t)
    CheckEqual text, "Z b B a A _", "text descending: ties kept in order"
End Sub

Sub TestStability()
    Group "stability"
    Dim t, text, r
    ' Rows with equal keys keep their order, in both directions.
    Set t = CreateObject("Plexum.Plexum")
    t.ReDim 1, 8, 1, 2
    For r = 1 To 8
        t(r, 1) = r Mod 3
        t(r, 2) = r
    Next
    t.Sort 1, 1
    text = ""
    For r = 1 To 8
        text = text & t(r, 2)
    Next
    CheckEqual text, "36147258", "ascending: ties in their first order"
    t.Sort 1, 1, True
    text = ""
    For r = 1 To 8
        text = text & t(r, 2)
    Next
    CheckEqual text, "25814736", "descending: ties in their order before"
End Sub

Sub TestSortTwoDimensions()
    Group "Sort, two dimensions"
    Dim t, text, keys, flags, obj
    Set t = Table()
    t.Sort
    CheckEqual Names(t), "abcde", "rows by the first column (the other dimension's lower bound)"
    text = Grid(t)
    CheckEqual text, "a 1 20 | b 1 20 | c 1 40 | d 2 10 | e 2 30", "every row moves whole"

    Set t = Table()
    t.Sort 1, 2
    CheckEqual Names(t), "baced", "one key: column 2, ties in their order"
    Set t = Table()
    t.Sort 1, 3, True
    CheckEqual Names(t), "cebad", "one key descending"

    Set t = Table()
    keys = Array(2, 3)
    flags = Array(False, True)
    t.Sort 1, keys, flags
    CheckEqual Names(t), "cbaed", "two keys: group ascending, then score descending"
    Set t = Table()
    t.Sort 1, keys, True
    CheckEqual Names(t), "edcba", "two keys, one Boolean for both"
    Set t = Table()
    keys = Array(3, 1)
    t.Sort 1, keys
    CheckEqual Names(t), "dabec", "two keys: score, then name"
    Set t = Table()
    t.Sort 1, Array(2, 1), Array(True, False)
    CheckEqual Names(t), "deabc", "lists given as expressions"

    ' Along dimension 2: the columns move, ordered by one row.
    Set t = CreateObject("Plexum.Plexum")
    t.ReDim 1, 2, 1, 4
    t(1, 1) = 30 : t(1, 2) = 10 : t(1, 3) = 40 : t(1, 4) = 20
    t(2, 1) = "c" : t(2, 2) = "a" : t(2, 3) = "d" : t(2, 4) = "b"
    t.Sort 2
    text = Grid(t)
    CheckEqual text, "10 20 30 40 | a b c d", "columns by row 1"
    t.Sort 2, 2, True
    text = Grid(t)
    CheckEqual text, "40 30 20 10 | d c b a", "columns by row 2, descending"

    ' Bounds other than 1: the default key is the lower bound.
    Set t = CreateObject("Plexum.Plexum")
    t.ReDim 0, 2, -1, 0
    t(0, -1) = "y" : t(1, -1) = "x" : t(2, -1) = "z"
    t(0, 0) = 0 : t(1, 0) = 1 : t(2, 0) = 2
    t.Sort
    text = Grid(t) & " " & t.LowerBound(1) & " " & t.LowerBound(2)
    CheckEqual text, "x 1 | y 0 | z 2 0 -1", "default key -1"

    ' Elements outside the keys may be anything and move as they are.
    Set t = Table()
    Set obj = New Marker
    t.Set obj, 1, 2
    t(1, 3) = Array(1, 2)
    t.Sort
    text = (t(5, 2) Is obj)
    CheckEqual text, True, "an object outside the keys moves with its row"
    text = UBound(t(5, 3))
    CheckEqual text, 1, "so does an array"
End Sub

Sub TestFind()
    Group "Find"
    Dim t, v
    Set t = Holding(0, Array(10, "10", 20, 10, Null, "abc"))
    v = t.Find(10)
    CheckEqual v, 0, "the first of two"
    v = t.Find("10")
    CheckEqual v, 1, "a string: never a number"
    v = t.Find(CDbl(20))
    CheckEqual v, 2, "a Double finds an Integer of the same value"
    v = t.Find(CCur(10))
    CheckEqual v, 0, "and so does a Currency"
    v = t.Find(99)
    CheckEqual IsNull(v), True, "absent: Null"
    v = t.Find("ABC")
    CheckEqual IsNull(v), True, "binary: case counts"
    v = t.Find("ABC", , , 1)
    CheckEqual v, 5, "text (1): case-blind, middle arguments left empty"
    v = t.Find("20")
    CheckEqual IsNull(v), True, "a string never finds a number"

    Set t = Table()
    v = t.Find("d")
    CheckEqual v, 3, "2-D: the row whose first column holds it"
    v = t.Find(20, 1, 3)
    CheckEqual v, 2, "2-D: along the rows, in column 3"
    v = t.Find(2, 2, 3)
    CheckEqual v, 2, "2-D: along the columns, in row 3"
    v = t.Find(99, 1, 3)
    CheckEqual IsNull(v), True, "2-D: absent"
    v = t.Find("E", 1, , 1)
    CheckEqual v, 1, "2-D: text, key left empty"
End Sub

Sub TestSearch()
    Group "Search"
    Dim t, v
    Set t = Holding(5, Array(10, 20, 20, 30))
    v = t.Search(20)
    CheckEqual v, 6, "the first of equal elements"
    v = t.Search(25)
    CheckEqual v, 8, "between: the next greater"
    v = t.Search(5)
    CheckEqual v, 5, "below all: the lower bound"
    v = t.Search(35)
    CheckEqual v, 9, "above all: the upper bound + 1"
    v = t.Search("a")
    CheckEqual v, 9, "a string sorts after every number"
    v = t.Search(CDbl(19.5))
    CheckEqual v, 6, "a Double among Integers"
    t.Insert 1, t.Search(15)
    t(6) = 15
    v = Line(t)
    CheckEqual v, "10 15 20 20 30", "Insert at the position keeps the order"

    Set t = Words(1, "apple Banana cherry")
    v = t.Search("banana", , , 1)
    CheckEqual v, 2, "text (1) on a text-sorted array"

    Set t = Holding(1, Array(3, 1, 2))
    v = t.Search(2)
    CheckEqual v >= 1 And v <= 4, True, "unsorted: some index within or just past the bounds"

    Set t = Table()
    t.Sort 1, 3
    v = t.Search(25, 1, 3)
    CheckEqual v, 4, "2-D: along the rows, in column 3"
    Set t = CreateObject("Plexum.Plexum")
    t.ReDim 1, 0
    v = t.Search(1)
    CheckEqual v, 1, "no element: the lower bound"
End Sub

Sub TestReverse()
    Group "Reverse"
    Dim t, text, ok, i, j, k
    Set t = Words(3, "a b c d")
    t.Reverse
    text = Line(t) & " " & t.LowerBound(1)
    CheckEqual text, "d c b a 3", "1-D, the bounds kept"
    t.Reverse 1
    CheckEqual Line(t), "a b c d", "twice: as it was"

    Set t = Tagged2(1, 3, 1, 2)
    t.Reverse
    text = Grid(t)
    CheckEqual text, "3,1 3,2 | 2,1 2,2 | 1,1 1,2", "2-D: the rows"
    t.Reverse 2
    text = Grid(t)
    CheckEqual text, "3,2 3,1 | 2,2 2,1 | 1,2 1,1", "2-D: the columns"

    Set t = Tagged3(1, 2, 0, 2, 1, 2)
    t.Reverse 2
    ok = True
    For i = 1 To 2
        For j = 0 To 2
            For k = 1 To 2
                If t(i, j, k) <> i & "," & (2 - j) & "," & k Then ok = False
            Next
        Next
    Next
    Check ok, "3-D: dimension 2"
    t.Reverse 3
    ok = True
    For i = 1 To 2
        For j = 0 To 2
            For k = 1 To 2
                If t(i, j, k) <> i & "," & (2 - j) & "," & (3 - k) Then ok = False
            Next
        Next
    Next
    Check ok, "3-D: then dimension 3"
End Sub

Sub TestTranspose()
    Group "Transpose"
    Dim t, text, ok, i, j, k, before
    Set t = Tagged2(1, 2, 0, 2)
    t.Transpose
    text = t.LowerBound(1) & ".." & t.UpperBound(1) & " " & t.LowerBound(2) & ".." & t.UpperBound(2)
    CheckEqual text, "0..2 1..2", "2-D: the bounds swap"
    text = Grid(t)
    CheckEqual text, "1,0 2,0 | 1,1 2,1 | 1,2 2,2", "2-D: (i, j) goes to (j, i)"
    t.Transpose 2, 1
    text = Grid(t)
    CheckEqual text, "1,0 1,1 1,2 | 2,0 2,1 2,2", "back, dimensions given the other way round"

    Set t = Tagged3(1, 2, 0, 1, 5, 7)
    t.Transpose 1, 3
    text = t.LowerBound(1) & ".." & t.UpperBound(1) & " " & t.LowerBound(2) & ".." & t.UpperBound(2) & " " & t.LowerBound(3) & ".." & t.UpperBound(3)
    CheckEqual text, "5..7 0..1 1..2", "3-D: dimensions 1 and 3 swap their bounds"
    ok = True
    For i = 1 To 2
        For j = 0 To 1
            For k = 5 To 7
                If t(k, j, i) <> i & "," & j & "," & k Then ok = False
            Next
        Next
    Next
    Check ok, "3-D: (i, j, k) goes to (k, j, i)"
    Set t = Tagged3(1, 2, 0, 1, 5, 7)
    t.Transpose , 3
    ok = True
    For i = 1 To 2
        For j = 0 To 1
            For k = 5 To 7
                If t(k, j, i) <> i & "," & j & "," & k Then ok = False
            Next
        Next
    Next
    Check ok, "3-D: the first dimension left empty is 1"
    before = State(t)
    t.Transpose 2, 2
    text = State(t)
    CheckEqual text, before, "the same dimension twice changes nothing"
End Sub

Sub TestSlice()
    Group "Slice"
    Dim t, v, text, before, e
    Set t = Words(1, "a b c d e")
    v = t.Slice(1, 2, 4)
    text = IsArray(v) & " " & LBound(v) & " " & UBound(v) & " " & v(2) & v(3) & v(4)
    CheckEqual text, "True 2 4 bcd", "1-D: a native array with the same bounds"
    v(2) = "changed"
    CheckEqual Line(t), "a b c d e", "the object is not changed, nor shares the copy"
    v = t.Slice(1, 1, 5)
    text = ""
    For Each e In v
        text = text & e
    Next
    CheckEqual text, "abcde", "the whole dimension, For Each over it"

    Set t = Tagged2(1, 3, 0, 3)
    before = State(t)
    v = t.Slice(2, 1, 2)
    text = LBound(v, 1) & " " & UBound(v, 1) & " " & LBound(v, 2) & " " & UBound(v, 2) & " " & v(3, 2) & " " & v(1, 1)
    CheckEqual text, "1 3 1 2 3,2 1,1", "2-D: columns 1 to 2 of every row"
    v = t.Slice(1, 2, 2)
    text = LBound(v, 1) & " " & UBound(v, 1) & " " & LBound(v, 2) & " " & UBound(v, 2) & " " & v(2, 0) & " " & v(2, 3)
    CheckEqual text, "2 2 0 3 2,0 2,3", "2-D: one row"
    text = State(t)
    CheckEqual text, before, "2-D: the object as it was"
End Sub

Sub TestInsertRange()
    Group "InsertRange"
    Dim t, twin, text, n
    Set t = Words(1, "a b c")
    t.InsertRange 1, 2, 2
    text = Line(t) & " " & t.UpperBound(1)
    CheckEqual text, "a . . b c 5", "two new indices at 2"
    t.InsertRange 1, 1, 0
    CheckEqual Line(t), "a . . b c", "count 0 changes nothing"
    t.InsertRange 1, 6, 1
    CheckEqual Line(t), "a . . b c .", "at the upper bound + 1"

    ' As count single Inserts, beyond the upper bound too.
    Set t = Words(1, "a b c")
    Set twin = Words(1, "a b c")
    t.InsertRange 1, 6, 2
    twin.Insert 1, 6
    twin.Insert 1, 6
    text = State(t)
    CheckEqual text, State(twin), "beyond the upper bound: as two Inserts"

    Set t = Tagged2(1, 2, 1, 2)
    Set twin = Tagged2(1, 2, 1, 2)
    t.InsertRange 2, 1, 3
    For n = 1 To 3
        twin.Insert 2, 1
    Next
    text = Grid(t)
    CheckEqual text, ". . . 1,1 1,2 | . . . 2,1 2,2", "2-D: three columns at the front"
    CheckEqual State(t), State(twin), "2-D: as three Inserts"
End Sub

Sub TestDeleteRange()
    Group "DeleteRange"
    Dim t, twin, text, n
    Set t = Words(1, "a b c d e")
    t.DeleteRange 1, 2, 2
    text = Line(t) & " " & t.UpperBound(1)
    CheckEqual text, "a d e 3", "two indices from 2"
    t.DeleteRange 1, 3, 0
    CheckEqual Line(t), "a d e", "count 0 changes nothing"
    t.DeleteRange 1, 2, 2
    CheckEqual Line(t), "a", "to the upper bound"

    Set t = Tagged2(1, 4, 1, 3)
    Set twin = Tagged2(1, 4, 1, 3)
    t.DeleteRange 2, 1, 2
    twin.Delete 2, 1
    twin.Delete 2, 1
    text = Grid(t)
    CheckEqual text, "1,3 | 2,3 | 3,3 | 4,3", "2-D: two columns"
    CheckEqual State(t), State(twin), "2-D: as two Deletes"

    ' Every row with AutoReDim on: the dimension goes, as three Deletes
    ' leave it, the last row's elements kept.
    Set t = Tagged2(1, 3, 1, 2)
    Set twin = Tagged2(1, 3, 1, 2)
    t.DeleteRange 1, 1, 3
    For n = 1 To 3
        twin.Delete 1, 1
    Next
    text = Line(t) & " " & t.LowerBound(1)
    CheckEqual text, "3,1 3,2 1", "every row, AutoReDim on: a 1-D array of the last row"
    CheckEqual State(t), State(twin), "as three Deletes"

    ' With AutoReDim off the array goes.
    Set t = Tagged2(1, 3, 1, 2)
    t.AutoReDim = False
    t.DeleteRange 1, 1, 3
    text = t.Count(1) & " " & t.Count(2)
    CheckEqual text, "0 0", "every row, AutoReDim off: no array left"
End Sub

Sub TestRefusals()
    Group "refusals"
    Dim t, before, number, v, obj, keys, flags, empty0, nested
    Set obj = New Marker
    On Error Resume Next

    ' No array yet.
    Set t = CreateObject("Plexum.Plexum")
    t.Sort
    CheckError Err.Number, BadIndex, "Sort without array"
    v = t.Find(1)
    CheckError Err.Number, BadIndex, "Find without array"
    v = t.Search(1)
    CheckError Err.Number, BadIndex, "Search without array"
    t.Reverse
    CheckError Err.Number, BadIndex, "Reverse without array"
    t.Transpose
    CheckError Err.Number, BadIndex, "Transpose without array"
    v = t.Slice(1, 1, 1)
    CheckError Err.Number, BadIndex, "Slice without array"
    t.InsertRange 1, 1, 1
    CheckError Err.Number, BadIndex, "InsertRange without array"
    t.DeleteRange 1, 1, 1
    CheckError Err.Number, BadIndex, "DeleteRange without array"

    ' Sort.
    Set t = Table()
    before = State(t)
    t.Sort 3
    CheckRefused Err.Number, BadIndex, t, before, "Sort of a dimension the array does not have"
    t.Sort 0
    CheckRefused Err.Number, BadIndex, t, before, "Sort of dimension 0"
    t.Sort 1, 4
    CheckRefused Err.Number, BadIndex, t, before, "a key outside the other dimension"
    keys = Array(1, 9)
    t.Sort 1, keys
    CheckRefused Err.Number, BadIndex, t, before, "a second key outside"
    t.Sort 1, 1, , 2
    CheckRefused Err.Number, InvalidArgument, t, before, "compare 2"
    t.Sort 1, 1, , -1
    CheckRefused Err.Number, InvalidArgument, t, before, "compare -1"
    empty0 = Array()
    t.Sort 1, empty0
    CheckRefused Err.Number, InvalidArgument, t, before, "an empty list of keys"
    keys = Array(1, 2)
    flags = Array(True)
    t.Sort 1, keys, flags
    CheckRefused Err.Number, InvalidArgument, t, before, "fewer descending flags than keys"
    flags = Array(True, False, True)
    t.Sort 1, keys, flags
    CheckRefused Err.Number, InvalidArgument, t, before, "more descending flags than keys"
    t.Sort "first"
    CheckRefused Err.Number, TypeMismatch, t, before, "a dimension that is not a number"
    t.Sort 1, "x"
    CheckRefused Err.Number, TypeMismatch, t, before, "a key that is not a number"
    t.Sort 1, 1, , "text"
    CheckRefused Err.Number, TypeMismatch, t, before, "a comparison that is not a number"
    t.Set obj, 4, 2
    before = State(t)
    t.Sort 1, 2
    CheckRefused Err.Number, TypeMismatch, t, before, "a key column holding an object"
    keys = Array(1, 2)
    t.Sort 1, keys
    CheckRefused Err.Number, TypeMismatch, t, before, "the object in the second key"
    nested = Array(1, 2)
    t(5, 3) = nested
    before = State(t)
    t.Sort 1, 3
    CheckRefused Err.Number, TypeMismatch, t, before, "a key column holding an array"

    Set t = Words(1, "c a b")
    before = State(t)
    t.Sort 1, 1
    CheckRefused Err.Number, BadIndex, t, before, "a key for a 1-D array"
    t.Set obj, 2
    before = State(t)
    t.Sort
    CheckRefused Err.Number, TypeMismatch, t, before, "1-D: an object element"

    Set t = Tagged3(1, 2, 1, 2, 1, 2)
    before = State(t)
    t.Sort
    CheckRefused Err.Number, BadIndex, t, before, "Sort of a 3-D array"

    ' Find and Search.
    Set t = Table()
    before = State(t)
    v = t.Find(obj)
    CheckRefused Err.Number, TypeMismatch, t, before, "Find of an object"
    v = t.Find(nested)
    CheckRefused Err.Number, TypeMismatch, t, before, "Find of an array"
    v = t.Find(1, 3)
    CheckRefused Err.Number, BadIndex, t, before, "Find along a dimension the array does not have"
    v = t.Find(1, 1, 4)
    CheckRefused Err.Number, BadIndex, t, before, "Find with a key outside"
    v = t.Find(1, 1, 1, 2)
    CheckRefused Err.Number, InvalidArgument, t, before, "Find with compare 2"
    v = t.Search(obj)
    CheckRefused Err.Number, TypeMismatch, t, before, "Search of an object"
    v = t.Search(1, 1, 0)
    CheckRefused Err.Number, BadIndex, t, before, "Search with a key outside"
    v = t.Search(1, , , 5)
    CheckRefused Err.Number, InvalidArgument, t, before, "Search with compare 5"
    Set t = Words(1, "c a b")
    before = State(t)
    v = t.Find("a", 1, 1)
    CheckRefused Err.Number, BadIndex, t, before, "Find with a key on a 1-D array"
    v = t.Search("a", 1, 1)
    CheckRefused Err.Number, BadIndex, t, before, "Search with a key on a 1-D array"
    Set t = Tagged3(1, 2, 1, 2, 1, 2)
    before = State(t)
    v = t.Find("1,1,1")
    CheckRefused Err.Number, BadIndex, t, before, "Find on a 3-D array"
    v = t.Search("1,1,1")
    CheckRefused Err.Number, BadIndex, t, before, "Search on a 3-D array"

    ' Reverse, Transpose, Slice.
    t.Reverse 4
    CheckRefused Err.Number, BadIndex, t, before, "Reverse of a dimension the array does not have"
    t.Transpose 1, 4
    CheckRefused Err.Number, BadIndex, t, before, "Transpose with a dimension the array does not have"
    t.Transpose 0, 1
    CheckRefused Err.Number, BadIndex, t, before, "Transpose with dimension 0"
    Set t = Words(1, "a b c")
    before = State(t)
    t.Transpose
    CheckRefused Err.Number, BadIndex, t, before, "Transpose of a 1-D array"
    v = t.Slice(1, 0, 2)
    CheckRefused Err.Number, BadIndex, t, before, "Slice from below the lower bound"
    v = t.Slice(1, 2, 4)
    CheckRefused Err.Number, BadIndex, t, before, "Slice past the upper bound"
    v = t.Slice(1, 3, 2)
    CheckRefused Err.Number, BadIndex, t, before, "Slice whose last is before its first"
    v = t.Slice(2, 1, 1)
    CheckRefused Err.Number, BadIndex, t, before, "Slice of a dimension the array does not have"

    ' InsertRange and DeleteRange.
    t.InsertRange 1, 0, 1
    CheckRefused Err.Number, BadIndex, t, before, "InsertRange below the lower bound"
    t.InsertRange 1, 1, -1
    CheckRefused Err.Number, InvalidArgument, t, before, "InsertRange of a negative count"
    t.InsertRange 2, 1, 1
    CheckRefused Err.Number, BadIndex, t, before, "InsertRange of a dimension the array does not have"
    t.InsertRange 2, 1, 0
    CheckRefused Err.Number, BadIndex, t, before, "count 0: the dimension still checked"
    t.InsertRange 1, 1, 2147483647
    CheckRefused Err.Number, BadIndex, t, before, "InsertRange past the largest upper bound"
    t.DeleteRange 1, 2, 3
    CheckRefused Err.Number, BadIndex, t, before, "DeleteRange of a run past the upper bound"
    t.DeleteRange 1, 0, 1
    CheckRefused Err.Number, BadIndex, t, before, "DeleteRange from below the lower bound"
    t.DeleteRange 1, 4, 0
    CheckRefused Err.Number, BadIndex, t, before, "count 0: the index still checked"
    t.DeleteRange 1, 1, -2
    CheckRefused Err.Number, InvalidArgument, t, before, "DeleteRange of a negative count"
    t.DeleteRange 1, 1, 3
    CheckRefused Err.Number, BadIndex, t, before, "the only dimension whole, AutoReDim on"
    t.InsertRange 1, 1, "many"
    CheckRefused Err.Number, TypeMismatch, t, before, "a count that is not a number"
    On Error GoTo 0
End Sub

TestSortOneDimension
TestOrderAcrossTypes
TestTextAndBinary
TestStability
TestSortTwoDimensions
TestFind
TestSearch
TestReverse
TestTranspose
TestSlice
TestInsertRange
TestDeleteRange
TestRefusals
Finish
