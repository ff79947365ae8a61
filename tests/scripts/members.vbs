' Every member of Plexum, late-bound, as a VBScript user writes it.
' Elements are tagged with their own indices ("2,3") so that a misplaced
' element shows where it came from.

Plan 125

Const BadIndex = 9          ' DISP_E_BADINDEX
Const InvalidArgument = 5   ' E_INVALIDARG
Const TypeMismatch = 13
Const NotFound = 438        ' no such member or way of calling it
Const RawBadIndex = &H8002000B
Const RawFail = &H80004005  ' E_FAIL

' Wine's VBScript maps DISP_E_BADINDEX to 9 for method and property calls but
' passes the raw code through for a default-member read; Windows maps both.
' As CheckError, for either.
Sub CheckBadIndex(number, what)
    Err.Clear
    Check number = BadIndex Or number = RawBadIndex, what & ": Err.Number " & number
End Sub

Function Tag2(i, j)
    Tag2 = i & "," & j
End Function

' Rows separated by "|", elements by " ", empty elements shown as ".".
Function Grid(o)
    Dim i, j, text, row
    text = ""
    For i = o.LowerBound(1) To o.UpperBound(1)
        row = ""
        For j = o.LowerBound(2) To o.UpperBound(2)
            If IsEmpty(o(i, j)) Then row = row & " ." Else row = row & " " & o(i, j)
        Next
        If text <> "" Then text = text & " |"
        text = text & row
    Next
    Grid = Trim(text)
End Function

Function Row(o)
    Dim i, text
    text = ""
    For i = o.LowerBound(1) To o.UpperBound(1)
        If IsEmpty(o(i)) Then text = text & " ." Else text = text & " " & o(i)
    Next
    Row = Trim(text)
End Function

' A 2-D array with the given bounds whose elements carry their indices.
Function Tagged(l1, u1, l2, u2)
    Dim o, i, j
    Set o = CreateObject("Plexum.Plexum")
    o.ReDim l1, u1, l2, u2
    For i = l1 To u1
        For j = l2 To u2
            o(i, j) = Tag2(i, j)
        Next
    Next
    Set Tagged = o
End Function

Function Letters(lower, text)
    Dim o, k, parts
    parts = Split(text, " ")
    Set o = CreateObject("Plexum.Plexum")
    o.ReDim lower, lower + UBound(parts)
    For k = 0 To UBound(parts)
        o(lower + k) = parts(k)
    Next
    Set Letters = o
End Function

Sub TestCreation()
    Group "creation"
    Dim o, v
    Set o = CreateObject("Plexum.Plexum")
    Check IsObject(o), "version-independent ProgID"
    Set o = CreateObject("Plexum.Plexum.1")
    Check IsObject(o), "versioned ProgID"
    CheckEqual VarType(o.AutoReDim), vbBoolean, "AutoReDim is a Boolean"
    CheckEqual CInt(o.AutoReDim), 1, "AutoReDim starts at 1, as stored"

    ' Nothing needs the store until the first ReDim: every such member refuses.
    On Error Resume Next
    v = o.Count(1)
    CheckError Err.Number, BadIndex, "Count before ReDim"
    v = o.LowerBound(1)
    CheckError Err.Number, BadIndex, "LowerBound before ReDim"
    v = o.UpperBound(1)
    CheckError Err.Number, BadIndex, "UpperBound before ReDim"
    v = o(1)
    CheckBadIndex Err.Number, "default read before ReDim"
    o(1) = 5
    CheckError Err.Number, BadIndex, "default write before ReDim"
    o.Set 5, 1
    CheckError Err.Number, BadIndex, "Set before ReDim"
    o.Get v, 1
    CheckError Err.Number, BadIndex, "Get before ReDim"
    o.Insert 1, 1
    CheckError Err.Number, BadIndex, "Insert before ReDim"
    o.Delete 1, 1
    CheckError Err.Number, BadIndex, "Delete before ReDim"
    o.InsertDim 1, 1, 2
    CheckError Err.Number, BadIndex, "InsertDim before ReDim"
    o.DeleteDim 1
    CheckError Err.Number, BadIndex, "DeleteDim before ReDim"
    o.Clear
    CheckError Err.Number, 0, "Clear before ReDim does nothing"
    o.ReDim 1, 2, 3
    CheckError Err.Number, InvalidArgument, "odd number of bounds"
    v = o.Count(1)
    CheckError Err.Number, BadIndex, "a refused first ReDim makes no store"
    On Error GoTo 0
End Sub

Sub TestBounds()
    Group "bounds"
    Dim o
    Set o = CreateObject("Plexum.Plexum")
    o.ReDim 1, 3, -2, 2
    CheckEqual o.Count(1), 3, "Count(1)"
    CheckEqual o.LowerBound(1), 1, "LowerBound(1)"
    CheckEqual o.UpperBound(1), 3, "UpperBound(1)"
    CheckEqual o.Count(2), 5, "Count(2)"
    CheckEqual o.LowerBound(2), -2, "LowerBound(2)"
    CheckEqual o.UpperBound(2), 2, "UpperBound(2)"
    ' A dimension that does not exist reads as an empty one.
    CheckEqual o.Count(3), 0, "Count(3)"
    CheckEqual o.LowerBound(3), 0, "LowerBound(3)"
    CheckEqual o.UpperBound(3), -1, "UpperBound(3)"
    CheckEqual o.Count(0), 0, "Count(0)"
    CheckEqual o.UpperBound(-1), -1, "UpperBound(-1)"

    On Error Resume Next
    Dim v
    v = o.Count("first")
    CheckError Err.Number, TypeMismatch, "a dimension that is not a number"
    v = o.LowerBound(40000)
    CheckRaised Err.Number, "a dimension beyond 16 bits is refused"
    On Error GoTo 0
End Sub

Sub TestValues()
    Group "default member and Value"
    Dim o, i, j, v, ok
    Set o = Tagged(1, 3, 0, 2)
    ok = True
    For i = o.LowerBound(1) To o.UpperBound(1)
        For j = o.LowerBound(2) To o.UpperBound(2)
            If o(i, j) <> Tag2(i, j) Then ok = False
        Next
    Next
    Check ok, "every element read back by For loops over the bounds"
    CheckEqual o.Value(2, 1), "2,1", "Value by name"
    o.Value(2, 1) = "changed"
    CheckEqual o(2, 1), "changed", "write through Value, read through the default member"

    ' Values of every kind are copied in and out.
    o(1, 0) = 42
    CheckEqual o(1, 0), 42, "integer"
    o(1, 1) = 2.5
    CheckEqual o(1, 1), 2.5, "double"
    o(1, 2) = True
    CheckEqual o(1, 2), True, "Boolean"
    o(2, 0) = Null
    Check IsNull(o(2, 0)), "Null"
    o(2, 2) = Empty
    Check IsEmpty(o(2, 2)), "Empty"
    o(3, 0) = #1/2/2003#
    CheckEqual o(3, 0), #1/2/2003#, "date"
    v = "original"
    o(3, 1) = v
    v = "changed later"
    CheckEqual o(3, 1), "original", "the element keeps its own copy"

    On Error Resume Next
    v = o(4, 0)
    CheckBadIndex Err.Number, "read beyond the upper bound"
    v = o(0, 0)
    CheckBadIndex Err.Number, "read below the lower bound"
    o(1, 3) = "x"
    CheckError Err.Number, BadIndex, "write beyond the second dimension"
    o(1, -1) = "x"
    CheckError Err.Number, BadIndex, "write below the second dimension"
    On Error GoTo 0
    CheckEqual o(3, 2), "3,2", "a refused write changes nothing"
End Sub

Sub TestOmittedArguments()
    Group "optional and omitted indices"
    Dim o
    Set o = CreateObject("Plexum.Plexum")
    o.ReDim 1, 2, 0, 1, 0, 1
    o(1, 0, 0) = "1,0,0"
    o(1, 1, 0) = "1,1,0"
    o(1, 0, 1) = "1,0,1"
    o(2, 1, 1) = "2,1,1"
    ' An omitted index counts as 0.
    CheckEqual o(1), "1,0,0", "two indices omitted"
    CheckEqual o(1, 1), "1,1,0", "last index omitted"
    CheckEqual o.Value(1, , 1), "1,0,1", "middle index omitted"
    o(2) = "2,0,0"
    CheckEqual o(2, 0, 0), "2,0,0", "write with indices omitted"
    ' An index that cannot be converted is refused, and nothing is written.
    On Error Resume Next
    o(2, 1, "x") = "written"
    Dim refused : refused = Err.Number
    Err.Clear
    On Error GoTo 0
    Check refused <> 0, "an index that is not a number is refused: " & refused
    Check IsEmpty(o(2, 1, 0)), "nothing written for it"

    Dim one
    Set one = Letters(0, "a b c")
    CheckEqual one(2), "c", "one index for one dimension"
    ' Indices beyond the array's dimensions are not looked at.
    CheckEqual one(1, 7), "b", "a surplus index"
    On Error Resume Next
    Dim v
    v = one(3, 0)
    CheckBadIndex Err.Number, "the indices the array has are checked"
    On Error GoTo 0
End Sub

Sub TestIndexLists()
    Group "Get and Set"
    Dim o, v
    Set o = Tagged(1, 2, 1, 3)
    o.Get v, 2, 3
    CheckEqual v, "2,3", "Get by index list"
    o.Set "set", 1, 2
    CheckEqual o(1, 2), "set", "Set by index list"
    Dim i, j
    i = 2 : j = 1
    o.Get v, i, j
    CheckEqual v, "2,1", "indices in variables"
    o.Set 7, i, j
    CheckEqual o(i, j), 7, "Set with indices in variables"
    v = "untouched"
    On Error Resume Next
    o.Get v, 3, 1
    CheckError Err.Number, BadIndex, "Get outside the bounds"
    CheckEqual v, "untouched", "a refused Get leaves its variable"
    o.Set "x", 0, 1
    CheckError Err.Number, BadIndex, "Set outside the bounds"
    ' A literal cannot receive the out value: the call runs, then the value
    ' cannot be converted back into it.
    o(1, 1) = "text"
    o.Get 5, 1, 1
    CheckError Err.Number, TypeMismatch, "Get into a literal"
    ' A list of no indices, as a script writes it.
    o.Get v
    CheckRaised Err.Number, "Get without indices is refused"
    On Error GoTo 0
End Sub

Sub TestNesting()
    Group "arrays and objects as elements"
    Dim o, inner, got, native
    Set o = CreateObject("Plexum.Plexum")
    o.ReDim 0, 2
    o(0) = Array(1, "two", 3)
    native = o(0)
    Check IsArray(native), "a script array comes back as an array"
    CheckEqual UBound(native), 2, "its bounds"
    CheckEqual native(1), "two", "its elements"
    native(1) = "changed"
    native = o(0)
    CheckEqual native(1), "two", "the element is a copy"

    Set inner = Letters(1, "x y z")
    o.Set inner, 1
    Set got = o(1)
    Check got Is inner, "an object element is the same object"
    CheckEqual got(2), "y", "and can be called through the outer array"
    CheckEqual o(1)(3), "z", "called in one expression"
    o.Get got, 1
    Check got Is inner, "Get of an object element"

    ' A Plexum inside a Plexum inside a Plexum.
    Dim deepest
    Set deepest = Letters(0, "deep")
    inner.Set deepest, 1
    CheckEqual o(1)(1)(0), "deep", "two levels of nesting"

    ' Objects are stored with Set: the interface offers no by-reference put.
    On Error Resume Next
    Set o(2) = inner
    CheckError Err.Number, NotFound, "Set o(i) = object"
    On Error GoTo 0
    Set inner = Nothing
    Set got = Nothing
    CheckEqual o(1)(2), "y", "the array keeps its element alive"
End Sub

Sub TestDataSource()
    Group "DataSource"
    Dim o, d
    Set o = Letters(1, "a b")
    Set d = o.DataSource
    Check d Is o, "DataSource is the object itself"
    CheckEqual d(2), "b", "and is used like it"
    Set o = CreateObject("Plexum.Plexum")
    Set d = o.DataSource
    Check d Is o, "also before ReDim"
End Sub

Sub TestReDim()
    Group "ReDim keeps data"
    Dim o
    Set o = Tagged(1, 2, 1, 3)
    o.ReDim 1, 3, 1, 3
    CheckEqual Grid(o), "1,1 1,2 1,3 | 2,1 2,2 2,3 | . . .", "a row added"
    o.ReDim 2, 3, 0, 2
    CheckEqual Grid(o), ". 2,1 2,2 | . . .", "bounds moved: elements keep their indices"
    ' With a dimension dropped, the elements of a row land on one element in
    ' turn: the survivor is the one at the dropped dimension's upper bound.
    o.ReDim 2, 2
    CheckEqual o.Count(2), 0, "a dimension dropped"
    CheckEqual Row(o), "2,2", "the last of the row survives"

    On Error Resume Next
    o.ReDim 1, 2, 1
    CheckError Err.Number, InvalidArgument, "odd number of bounds on an existing array"
    o.ReDim
    CheckError Err.Number, RawFail, "no bounds at all"
    On Error GoTo 0
    CheckEqual o.LowerBound(1), 2, "a refused ReDim keeps the array"
End Sub

Sub TestClear()
    Group "Clear"
    Dim o
    Set o = Tagged(1, 2, 1, 2)
    o.Clear
    CheckEqual Grid(o), ". . | . .", "elements emptied"
    CheckEqual o.Count(1) * o.Count(2), 4, "shape kept"
    o(1, 1) = "again"
    CheckEqual o(1, 1), "again", "usable after Clear"
End Sub

Sub TestInsertDelete()
    Group "Insert and Delete"
    Dim o
    Set o = Letters(1, "a b c")
    o.Insert 1, 2
    CheckEqual Row(o), "a . b c", "Insert in the middle"
    CheckEqual o.UpperBound(1), 4, "one more index"
    o.Delete 1, 2
    CheckEqual Row(o), "a b c", "Delete in the middle"
    o.Insert 1, 6
    CheckEqual Row(o), "a b c . . .", "Insert beyond the end extends to it"
    CheckEqual o.LowerBound(1), 1, "the lower bound stays"

    Set o = Tagged(1, 2, 1, 3)
    o.Insert 2, 2
    CheckEqual Grid(o), "1,1 . 1,2 1,3 | 2,1 . 2,2 2,3", "a column inserted"
    o.Delete 2, 2
    o.Delete 1, 1
    CheckEqual Grid(o), "2,1 2,2 2,3", "a column and a row deleted"

    On Error Resume Next
    o.Insert 0, 1
    CheckError Err.Number, BadIndex, "Insert in dimension 0"
    o.Insert 3, 1
    CheckError Err.Number, BadIndex, "Insert in a dimension the array does not have"
    o.Delete 2, 4
    CheckError Err.Number, BadIndex, "Delete beyond the upper bound"
    o.Delete 2, 0
    CheckError Err.Number, BadIndex, "Delete below the lower bound"
    o.Insert "second", 1
    CheckError Err.Number, TypeMismatch, "a dimension that is not a number"
    On Error GoTo 0
    CheckEqual Grid(o), "2,1 2,2 2,3", "refusals change nothing"
End Sub

Sub TestDimensions()
    Group "InsertDim and DeleteDim"
    Dim o
    Set o = Letters(1, "a b c")
    o.InsertDim 1, 0, 1
    CheckEqual Grid(o), "a b c | . . .", "a dimension in front: the old elements at index 0"
    o.DeleteDim 1
    CheckEqual Row(o), "a b c", "and removed again"
    o.InsertDim 2, 5, 6
    CheckEqual o.LowerBound(2), 5, "a dimension behind"
    CheckEqual o(2, 5), "b", "the old elements at its lower bound"
    Check IsEmpty(o(2, 6)), "the rest empty"

    Set o = Tagged(1, 2, 1, 3)
    o.DeleteDim 2
    CheckEqual Row(o), "1,1 2,1", "the second dimension removed: its first index kept"

    On Error Resume Next
    o.DeleteDim 1
    CheckError Err.Number, BadIndex, "the only dimension cannot be removed"
    o.InsertDim 1, 5, 4
    CheckError Err.Number, BadIndex, "a dimension with upper below lower"
    o.DeleteDim 0
    CheckError Err.Number, BadIndex, "DeleteDim 0"
    On Error GoTo 0
    CheckEqual Row(o), "1,1 2,1", "refusals change nothing"

    ' Up to ten dimensions.
    Dim k
    For k = 2 To 10
        o.InsertDim k, 0, 0
    Next
    CheckEqual o.Count(10), 1, "ten dimensions"
    On Error Resume Next
    o.InsertDim 1, 0, 0
    CheckError Err.Number, BadIndex, "an eleventh dimension"
    On Error GoTo 0
    CheckEqual o(2, 0, 0, 0, 0, 0, 0, 0, 0, 0), "2,1", "all ten indices"
End Sub

Sub TestAutoReDim()
    Group "AutoReDim"
    Dim o, v
    ' On: deleting the last index of a dimension removes the dimension.
    Set o = Tagged(1, 1, 0, 2)
    o.AutoReDim = True
    CheckEqual o.AutoReDim, True, "set on"
    o.Delete 1, 1
    CheckEqual Row(o), "1,0 1,1 1,2", "the dimension went, its elements stayed"
    CheckEqual o.LowerBound(1), 0, "the second dimension is now the first"

    ' Off: the whole array goes.
    Set o = Tagged(1, 1, 0, 2)
    o.AutoReDim = False
    CheckEqual o.AutoReDim, False, "set off"
    o.Delete 1, 1
    CheckEqual o.Count(1), 0, "no array left"
    CheckEqual o.UpperBound(1), -1, "no bounds left"
    On Error Resume Next
    v = o(1, 0)
    CheckBadIndex Err.Number, "no element left"
    o.Delete 1, 1
    CheckError Err.Number, BadIndex, "nothing left to delete"
    On Error GoTo 0
    o.ReDim 1, 2
    CheckEqual o.Count(1), 2, "ReDim gives it a new array"

    ' The setting chosen before the first ReDim applies to the new array.
    Set o = CreateObject("Plexum.Plexum")
    o.AutoReDim = False
    o.ReDim 1, 1
    o.Delete 1, 1
    CheckEqual o.Count(1), 0, "off before ReDim"
End Sub

Sub TestAboutBox()
    Group "AboutBox"
    Dim o
    Set o = CreateObject("Plexum.Plexum")
    ' Without a display the box returns at once; the object is unchanged.
    o.ReDim 1, 2
    o(2) = "kept"
    o.AboutBox
    CheckEqual o(2), "kept", "AboutBox returned and left the array alone"
End Sub

TestCreation
TestBounds
TestValues
TestOmittedArguments
TestIndexLists
TestNesting
TestDataSource
TestReDim
TestClear
TestInsertDelete
TestDimensions
TestAutoReDim
TestAboutBox
Finish
