// The edge cases of Insert, Delete, InsertDim and DeleteDim, one row each:
// the starting array (values in walk order, last dimension fastest), the
// call, and the answer with the array it must leave. A refused call must
// leave the store exactly as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/array_store.h"
#include "reshape_checks.h"
#include "support/array_model.h"
#include "support/reshape_model.h"

namespace {

using testing_support::Shape;
using Values = std::vector<std::string>;

using reshape_checks::Apply;
using reshape_checks::Op;

// One case of the table, and at the same time the call itself: Apply reads op, a, b, c and
// autoReDim by these names, so the same Row drives both the store and the model. Rows fills the
// members by position. Since a, b and c share one type, a change in their order would still
// compile and quietly give the cases another meaning.
struct Row {
    const char* what;
    // An empty list is not the same as {{1, 0}}, which is an array with one dimension that has no
    // index.
    Shape shape;  // empty: a store whose array a Delete has removed
    // One value for each position: {{1, 2}, {1, 3}} takes 2 * 3 = 6, and a shape with a dimension
    // of 1 to 0 takes none.
    Values values;
    Op op;
    // Kept at 32 bits so that a row can pass 65537, whose low 16 bits are 1. If the number were
    // cut to 16 bits, Insert, Delete and DeleteDim would act on dimension 1 where the rows demand
    // a refusal, and InsertDim would insert first where they demand an append.
    LONG a;  // dimension or position
    // DeleteDim does not read it.
    LONG b;  // index, or lower bound
    // Read for InsertDim alone; the rows of the other operations hold 0 here.
    LONG c;  // upper bound
    // Read for Delete alone, where Apply takes any value but 0 as on; the row that deletes the
    // only column passes 5 to cover this.
    SHORT autoReDim;
    // Demanded of the store and of the model alike.
    HRESULT hr;
    // A refused row leaves it empty too, but there the test never reads it.
    Shape after;  // empty with S_OK: the store is left without an array
    // In walk order again, with "" for a position that holds no value.
    Values afterValues;
};

// The rows at the top of the index range step down from this value and never up, as Max + 1 would
// overflow a LONG. With bounds Max - 2 to Max - 1, an insert at Max - 1 moves the upper bound to
// Max and is accepted; with bounds Max - 2 to Max it would need Max + 1 and is refused.
constexpr LONG Max = INT32_MAX;
// Bounds of Min to Max count 2^32 indices, which is 0 in 32 bits. Bounds of Max to Min count 2 -
// 2^32, which is 2 in 32 bits and would pass for a valid size if the count were not taken in a
// wider type.
constexpr LONG Min = INT32_MIN;
// The table in Rows copies these lists when it is first asked for. That happens in the test body,
// after the lists have been constructed.
const Values abc = {"a", "b", "c"};
const Values abcd = {"a", "b", "c", "d"};
// With both lower bounds 1, d lies at (2, 1). Deleting column 2 drops b and e and leaves a, c, d,
// f; deleting the whole second dimension keeps its first index only and leaves a, d.
const Values twoByThree = {"a", "b", "c", "d", "e", "f"};  // rows (a b c) and (d e f)

// A shape that continues with dimensions of one index (0 to 0).
Shape Repeat(Shape head, size_t total) {
    while (head.size() < total) head.push_back({0, 0});
    // Each added dimension multiplies the element count by 1, so the values that fit the head
    // still fit the result: {{1, 2}} repeated to 9 or 10 dimensions holds two elements. A head
    // that already has that many dimensions comes back as it is.
    return head;
}
// Gives the expected shape of the row that grows 9 dimensions to 10, the most the rows allow: the
// same InsertDim on 10 dimensions is refused.
Shape Append(Shape head, testing_support::Dim last) {
    head.push_back(last);
    return head;
}

// The rows on size limits start from a dimension of 1 to 0, so the starting array has no elements
// and only the result would be huge. Inserting at 65536 beside 65536 columns asks for 2^16 * 2^16
// = 2^32 elements. Inserting at 16384 beside 16384 columns asks for 2^28, which fits a 32-bit
// count, but at 16 bytes or more for each VARIANT the bytes reach 2^32.
const std::vector<Row>& Rows() {
    // An insert within the bounds or just past them adds one index: at 2 in 1 to 3, the upper
    // bound becomes 4. Further out, the index itself becomes the upper bound: at 6, the bounds
    // become 1 to 6 and positions 4 to 6 are empty.
    static const std::vector<Row> rows = {
        // Delete of an index.
        {"Delete an inner index", {{1, 4}}, abcd, Op::Delete, 1, 2, 0, 1, S_OK, {{1, 3}}, {"a", "c", "d"}},
        {"Delete the first index", {{1, 4}}, abcd, Op::Delete, 1, 1, 0, 1, S_OK, {{1, 3}}, {"b", "c", "d"}},
        {"Delete the last index", {{1, 4}}, abcd, Op::Delete, 1, 4, 0, 1, S_OK, {{1, 3}}, abc},
        {"Delete below the bounds", {{1, 4}}, abcd, Op::Delete, 1, 0, 0, 1, DISP_E_BADINDEX, {}, {}},
        {"Delete above the bounds", {{1, 4}}, abcd, Op::Delete, 1, 5, 0, 1, DISP_E_BADINDEX, {}, {}},
        {"Delete in a missing dimension", {{1, 4}}, abcd, Op::Delete, 2, 1, 0, 1, DISP_E_BADINDEX, {}, {}},
        {"Delete in dimension 0", {{1, 4}}, abcd, Op::Delete, 0, 1, 0, 1, DISP_E_BADINDEX, {}, {}},
        {"Delete in a dimension number beyond 16 bits", {{1, 2}, {1, 3}}, twoByThree, Op::Delete, 65537, 1, 0,
         1, DISP_E_BADINDEX, {}, {}},
        {"Delete a column", {{1, 2}, {1, 3}}, twoByThree, Op::Delete, 2, 2, 0, 1, S_OK, {{1, 2}, {1, 2}},
         {"a", "c", "d", "f"}},
        {"Delete a row", {{1, 2}, {1, 3}}, twoByThree, Op::Delete, 1, 1, 0, 1, S_OK, {{1, 1}, {1, 3}},
         {"d", "e", "f"}},
        {"Delete the only row, AutoReDim on", {{1, 1}, {0, 2}}, abc, Op::Delete, 1, 1, 0, 1, S_OK, {{0, 2}}, abc},
        {"Delete the only column, AutoReDim on", {{0, 2}, {1, 1}}, abc, Op::Delete, 2, 1, 0, 5, S_OK, {{0, 2}},
         abc},
        {"Delete the only row, AutoReDim off", {{1, 1}, {0, 2}}, abc, Op::Delete, 1, 1, 0, 0, S_OK, {}, {}},
        {"Delete the only index, AutoReDim on", {{1, 1}}, {"a"}, Op::Delete, 1, 1, 0, 1, DISP_E_BADINDEX, {}, {}},
        {"Delete the only index, AutoReDim off", {{1, 1}}, {"a"}, Op::Delete, 1, 1, 0, 0, S_OK, {}, {}},
        {"Delete in a dimension without index", {{1, 0}}, {}, Op::Delete, 1, 1, 0, 1, DISP_E_BADINDEX, {}, {}},

        // Insert of an index.
        {"Insert inside", {{1, 3}}, abc, Op::Insert, 1, 2, 0, 1, S_OK, {{1, 4}}, {"a", "", "b", "c"}},
        {"Insert at the lower bound", {{1, 3}}, abc, Op::Insert, 1, 1, 0, 1, S_OK, {{1, 4}}, {"", "a", "b", "c"}},
        {"Insert at the upper bound", {{1, 3}}, abc, Op::Insert, 1, 3, 0, 1, S_OK, {{1, 4}}, {"a", "b", "", "c"}},
        {"Insert just past the end", {{1, 3}}, abc, Op::Insert, 1, 4, 0, 1, S_OK, {{1, 4}}, {"a", "b", "c", ""}},
        {"Insert far past the end", {{1, 3}}, abc, Op::Insert, 1, 6, 0, 1, S_OK, {{1, 6}},
         {"a", "b", "c", "", "", ""}},
        {"Insert keeps a lower bound of 0", {{0, 2}}, abc, Op::Insert, 1, 1, 0, 1, S_OK, {{0, 3}},
         {"a", "", "b", "c"}},
        {"Insert a column", {{1, 2}, {1, 3}}, twoByThree, Op::Insert, 2, 2, 0, 1, S_OK, {{1, 2}, {1, 4}},
         {"a", "", "b", "c", "d", "", "e", "f"}},
        {"Insert rows far past the end", {{1, 2}, {1, 3}}, twoByThree, Op::Insert, 1, 5, 0, 1, S_OK,
         {{1, 5}, {1, 3}}, {"a", "b", "c", "d", "e", "f", "", "", "", "", "", "", "", "", ""}},
        {"Insert in dimension 0", {{1, 2}, {1, 3}}, twoByThree, Op::Insert, 0, 1, 0, 1, DISP_E_BADINDEX, {}, {}},
        {"Insert in dimension -1", {{1, 2}, {1, 3}}, twoByThree, Op::Insert, -1, 1, 0, 1, DISP_E_BADINDEX, {},
         {}},
        {"Insert in a missing dimension", {{1, 2}, {1, 3}}, twoByThree, Op::Insert, 3, 1, 0, 1, DISP_E_BADINDEX,
         {}, {}},
        {"Insert in a dimension number beyond 16 bits", {{1, 2}, {1, 3}}, twoByThree, Op::Insert, 65537, 1, 0,
         1, DISP_E_BADINDEX, {}, {}},
        {"Insert below the lower bound", {{1, 3}}, abc, Op::Insert, 1, 0, 0, 1, DISP_E_BADINDEX, {}, {}},
        {"Insert below the lower bound of a later dimension", {{1, 2}, {1, 3}}, twoByThree, Op::Insert, 2, -4, 0,
         1, DISP_E_BADINDEX, {}, {}},
        {"Insert into a dimension without index", {{1, 0}}, {}, Op::Insert, 1, 1, 0, 1, S_OK, {{1, 1}}, {""}},
        {"Insert far into a dimension without index", {{1, 0}}, {}, Op::Insert, 1, 3, 0, 1, S_OK, {{1, 3}},
         {"", "", ""}},
        {"Insert into an array without elements", {{1, 0}, {1, 3}}, {}, Op::Insert, 2, 2, 0, 1, S_OK,
         {{1, 0}, {1, 4}}, {}},
        {"Insert just past the end, up to one below the top of the index range", {{Max - 3, Max - 2}},
         {"a", "b"}, Op::Insert, 1, Max - 1, 0, 1, S_OK, {{Max - 3, Max - 1}}, {"a", "b", ""}},
        // Every Long is an index, the largest included; an upper bound beyond
        // it is refused.
        {"Insert past the end up to the top of the index range", {{Max - 2, Max - 1}}, {"a", "b"}, Op::Insert,
         1, Max, 0, 1, S_OK, {{Max - 2, Max}}, {"a", "b", ""}},
        {"Insert inside, pushing the upper bound to the top of the index range", {{Max - 2, Max - 1}},
         {"a", "b"}, Op::Insert, 1, Max - 1, 0, 1, S_OK, {{Max - 2, Max}}, {"a", "", "b"}},
        {"Insert at the top of a dimension that ends there", {{Max - 2, Max}}, abc, Op::Insert, 1, Max, 0, 1,
         DISP_E_BADINDEX, {}, {}},
        {"Insert inside a dimension that ends at the top of the index range", {{Max - 2, Max}}, abc, Op::Insert,
         1, Max - 2, 0, 1, DISP_E_BADINDEX, {}, {}},
        {"Delete at the top of the index range", {{Max - 2, Max}}, abc, Op::Delete, 1, Max, 0, 1, S_OK,
         {{Max - 2, Max - 1}}, {"a", "b"}},
        {"Insert so far past a negative end that the count needs 32 bits", {{-5, -3}}, abc, Op::Insert, 1, Max,
         0, 1, DISP_E_BADINDEX, {}, {}},
        {"Insert giving 2^32 elements", {{1, 0}, {1, 65536}}, {}, Op::Insert, 1, 65536, 0, 1, DISP_E_BADINDEX,
         {}, {}},
        {"Insert giving 2^28 elements, whose bytes exceed 32 bits", {{1, 0}, {1, 16384}}, {}, Op::Insert, 1,
         16384, 0, 1, DISP_E_BADINDEX, {}, {}},

        // InsertDim.
        {"InsertDim before the only dimension", {{1, 3}}, abc, Op::InsertDim, 1, 0, 1, 1, S_OK, {{0, 1}, {1, 3}},
         {"a", "b", "c", "", "", ""}},
        {"InsertDim after the only dimension", {{1, 3}}, abc, Op::InsertDim, 2, 0, 1, 1, S_OK, {{1, 3}, {0, 1}},
         {"a", "", "b", "", "c", ""}},
        {"InsertDim at position 0 inserts first", {{1, 3}}, abc, Op::InsertDim, 0, 1, 2, 1, S_OK,
         {{1, 2}, {1, 3}}, {"a", "b", "c", "", "", ""}},
        {"InsertDim beyond the last dimension appends", {{1, 3}}, abc, Op::InsertDim, 9, 1, 2, 1, S_OK,
         {{1, 3}, {1, 2}}, {"a", "", "b", "", "c", ""}},
        {"InsertDim at a negative position appends", {{1, 3}}, abc, Op::InsertDim, -1, 1, 2, 1, S_OK,
         {{1, 3}, {1, 2}}, {"a", "", "b", "", "c", ""}},
        {"InsertDim at a position beyond 16 bits appends", {{1, 3}}, abc, Op::InsertDim, 65537, 1, 2, 1, S_OK,
         {{1, 3}, {1, 2}}, {"a", "", "b", "", "c", ""}},
        {"InsertDim in the middle", {{1, 2}, {1, 3}}, twoByThree, Op::InsertDim, 2, 7, 8, 1, S_OK,
         {{1, 2}, {7, 8}, {1, 3}}, {"a", "b", "c", "", "", "", "d", "e", "f", "", "", ""}},
        {"InsertDim without index into an array with elements", {{1, 3}}, abc, Op::InsertDim, 1, 5, 4, 1,
         DISP_E_BADINDEX, {}, {}},
        {"InsertDim with a negative count", {{1, 3}}, abc, Op::InsertDim, 1, 5, 2, 1, DISP_E_BADINDEX, {}, {}},
        {"InsertDim without index into an array without elements", {{1, 0}}, {}, Op::InsertDim, 1, 5, 4, 1, S_OK,
         {{5, 4}, {1, 0}}, {}},
        {"InsertDim whose count wraps to 0 in 32 bits", {{1, 3}}, abc, Op::InsertDim, 1, Min, Max, 1,
         DISP_E_BADINDEX, {}, {}},
        {"InsertDim whose count wraps to 2 in 32 bits", {{1, 3}}, abc, Op::InsertDim, 1, Max, Min, 1,
         DISP_E_BADINDEX, {}, {}},
        {"InsertDim whose elements exceed 32 bits", {{1, 3}}, abc, Op::InsertDim, 1, 1, Max, 1,
         DISP_E_BADINDEX, {}, {}},
        {"InsertDim just below the top of the index range", {{1, 3}}, abc, Op::InsertDim, 1, Max - 1, Max - 1,
         1, S_OK, {{Max - 1, Max - 1}, {1, 3}}, abc},
        {"InsertDim at the top of the index range", {{1, 3}}, abc, Op::InsertDim, 1, Max, Max, 1,
         S_OK, {{Max, Max}, {1, 3}}, abc},
        {"InsertDim without index at the top of the index range", {{1, 0}}, {}, Op::InsertDim, 1, Max, Max - 1,
         1, S_OK, {{Max, Max - 1}, {1, 0}}, {}},
        {"InsertDim at the bottom of the index range", {{1, 3}}, abc, Op::InsertDim, 2, Min, Min + 1, 1, S_OK,
         {{1, 3}, {Min, Min + 1}}, {"a", "", "b", "", "c", ""}},
        {"InsertDim into 9 dimensions", Repeat({{1, 2}}, 9), {"a", "b"}, Op::InsertDim, 10, 3, 3, 1, S_OK,
         Append(Repeat({{1, 2}}, 9), {3, 3}), {"a", "b"}},
        {"InsertDim into 10 dimensions", Repeat({{1, 2}}, 10), {"a", "b"}, Op::InsertDim, 1, 0, 0, 1,
         DISP_E_BADINDEX, {}, {}},

        // DeleteDim.
        {"DeleteDim the first of two", {{1, 2}, {1, 3}}, twoByThree, Op::DeleteDim, 1, 0, 0, 1, S_OK, {{1, 3}},
         abc},
        {"DeleteDim the second of two", {{1, 2}, {1, 3}}, twoByThree, Op::DeleteDim, 2, 0, 0, 1, S_OK, {{1, 2}},
         {"a", "d"}},
        {"DeleteDim keeps the other bounds", {{1, 2}, {5, 7}}, twoByThree, Op::DeleteDim, 1, 0, 0, 1, S_OK,
         {{5, 7}}, abc},
        {"DeleteDim the only dimension, AutoReDim on", {{1, 3}}, abc, Op::DeleteDim, 1, 0, 0, 1, DISP_E_BADINDEX,
         {}, {}},
        {"DeleteDim the only dimension, AutoReDim off", {{1, 3}}, abc, Op::DeleteDim, 1, 0, 0, 0,
         DISP_E_BADINDEX, {}, {}},
        {"DeleteDim 0", {{1, 2}, {1, 3}}, twoByThree, Op::DeleteDim, 0, 0, 0, 1, DISP_E_BADINDEX, {}, {}},
        {"DeleteDim -1", {{1, 2}, {1, 3}}, twoByThree, Op::DeleteDim, -1, 0, 0, 1, DISP_E_BADINDEX, {}, {}},
        {"DeleteDim of a missing dimension", {{1, 2}, {1, 3}}, twoByThree, Op::DeleteDim, 3, 0, 0, 1,
         DISP_E_BADINDEX, {}, {}},
        {"DeleteDim of a dimension number beyond 16 bits", {{1, 2}, {1, 3}}, twoByThree, Op::DeleteDim, 65537, 0,
         0, 1, DISP_E_BADINDEX, {}, {}},
        {"DeleteDim of a dimension without index", {{1, 0}, {1, 3}}, {}, Op::DeleteDim, 1, 0, 0, 1, S_OK,
         {{1, 3}}, {"", "", ""}},
        {"DeleteDim beside a dimension without index", {{1, 3}, {1, 0}}, {}, Op::DeleteDim, 1, 0, 0, 1, S_OK,
         {{1, 0}}, {}},
        {"DeleteDim giving 2^32 elements", {{1, 0}, {1, 65536}, {1, 65536}}, {}, Op::DeleteDim, 1, 0, 0, 1,
         DISP_E_BADINDEX, {}, {}},

        // A store whose array a Delete with AutoReDim off has removed.
        {"InsertDim revives a store without array", {}, {}, Op::InsertDim, 1, 1, 3, 1, S_OK, {{1, 3}},
         {"", "", ""}},
        {"InsertDim at any position revives it as dimension 1", {}, {}, Op::InsertDim, 4, -1, 0, 1, S_OK,
         {{-1, 0}}, {"", ""}},
        {"InsertDim without index into a store without array", {}, {}, Op::InsertDim, 1, 5, 4, 1,
         DISP_E_BADINDEX, {}, {}},
        {"DeleteDim on a store without array", {}, {}, Op::DeleteDim, 1, 0, 0, 1, DISP_E_BADINDEX, {}, {}},
        {"Insert on a store without array", {}, {}, Op::Insert, 1, 1, 0, 1, DISP_E_BADINDEX, {}, {}},
        {"Delete on a store without array", {}, {}, Op::Delete, 1, 1, 0, 1, DISP_E_BADINDEX, {}, {}},
        {"Delete on a store without array, AutoReDim off", {}, {}, Op::Delete, 1, 1, 0, 0, DISP_E_BADINDEX, {},
         {}},
    };
    return rows;
}

// Builds the store a row starts from. A null result means that the setup failed, and the caller
// must test for it before using the store.
testing_support::StorePtr Start(const Row& row) {
    if (row.shape.empty()) {
        // The state without an array is reached through the engine's own call: a single index is
        // made and then deleted with AutoReDim off. These rows therefore rely on the behaviour
        // that "Delete the only index, AutoReDim off" checks.
        testing_support::StorePtr store = testing_support::MakeStore({{1, 1}});
        if (!store) return store;
        // A store that still had its array must not reach the test: InsertDim would then add a
        // dimension to the 1 to 1 array instead of reviving an empty store, and the row would fail
        // for a misleading reason.
        if (store->DeleteIndex(1, 1, false) != S_OK || store->Descriptor()) store.destroy();
        return store;
    }
    testing_support::StorePtr store = testing_support::MakeStore(row.shape);
    // The store is dereferenced below, so a failed creation has to leave here.
    if (!store) return store;
    testing_support::FillInOrder(*store, row.values);
    return store;
}

// The model's array in walk order, as ValuesInOrder reads a store's.
Values InOrder(const reshape_model::Model& m) {
    // The model keeps tags only for positions that hold a value, so the walk goes over the indices
    // of the shape and not over the tags; otherwise the gaps would vanish from the list.
    Values out;
    testing_support::ForEachIndex(m.shape, [&](const testing_support::Index& i) {
        const auto found = m.tags.find(i);
        // The gap must be written as "", as in afterValues, and not as the "<empty>" that
        // ExpectHolds uses.
        out.push_back(found == m.tags.end() ? "" : found->second);
    });
    return out;
}

// Each row is the store's answer and array, and the model's too: the rows
// pin the one model that the other reshape tests trust.
TEST(ReshapeEdgeCases, EachRowGivesItsAnswerAndArray) {
    for (const Row& row : Rows()) {
        // Names the row in each failure below, including those raised inside ExpectSame, which
        // knows nothing of rows.
        SCOPED_TRACE(row.what);
        testing_support::StorePtr store = Start(row);
        // This ends the whole test and not just the row, because the next lines dereference the
        // store.
        ASSERT_TRUE(store) << "could not set up " << testing_support::ShapeText(row.shape);
        // Must be taken before the call. It keeps the descriptor and string pointers as plain
        // addresses, which are later compared.
        const reshape_checks::Snapshot before(*store);
        // Also read before the call, so that the model starts from the very array the store has.
        reshape_model::Model model = reshape_model::ModelOf(store->Descriptor());

        // The first argument picks the overload of Apply. A wrong answer is recorded without
        // stopping, so the array is still compared below.
        EXPECT_EQ(row.hr, Apply(*store, row));
        EXPECT_EQ(row.hr, Apply(model, row)) << "the model";
        if (FAILED(row.hr)) {
            // Compares addresses as well as bounds and contents, so a refusal that rebuilt an
            // equal array or copied its strings would fail here.
            before.ExpectSame(*store);
            // Needed because refused rows have an empty shape in after, which the next check would
            // take for an array that had to be removed.
            continue;
        }
        const Shape& after = row.after;
        // Reached by the two rows that delete the last index of a dimension with AutoReDim off.
        // With it on, deleting the only row of {{1, 1}, {0, 2}} drops that dimension instead and
        // leaves {{0, 2}} with a, b, c.
        if (after.empty()) {
            EXPECT_EQ(nullptr, store->Descriptor()) << "the array should have been removed";
            EXPECT_FALSE(model.hasArray) << "the model";
            continue;
        }
        // Stops the test here, since the checks below read the array through this descriptor.
        ASSERT_NE(nullptr, store->Descriptor());
        // The values alone do not fix the bounds: a, "", b, c would suit 1 to 4 as well as the 0
        // to 3 that a lower bound of 0 demands. Comparing text makes a failure print both shapes.
        EXPECT_EQ(testing_support::ShapeText(after),
                  testing_support::ShapeText(testing_support::ShapeOf(store->Descriptor())));
        // Shows which positions the new indices took. A dimension 0 to 1 put before 1 to 3 gives
        // a, b, c and then three gaps; put after it, each value is followed by a gap.
        EXPECT_EQ(row.afterValues, testing_support::ValuesInOrder(store->Descriptor()));
        // Holding the model to the same written answers keeps an error shared by the store and the
        // model from passing as agreement.
        EXPECT_EQ(testing_support::ShapeText(after), testing_support::ShapeText(model.shape)) << "the model";
        EXPECT_EQ(row.afterValues, InOrder(model)) << "the model";
    }
}

}  // namespace
