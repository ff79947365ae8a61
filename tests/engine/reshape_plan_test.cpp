// Reshape plans as pure functions: from an old shape and a call, the new
// shape and the runs that move, are released, or start empty, computed
// without a single element. Offsets are in elements, dimension 1 fastest.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/reshape_plan.h"

namespace {

using reshape::Plan;

// Builds the extents from lower and upper pairs, dimension 1 first. A pair whose upper bound is
// one below its lower, such as {1, 0}, gives a dimension with no indices.
shape::Extents Shape(std::initializer_list<std::pair<LONG, LONG>> bounds) {
    shape::Extents e;
    for (const auto& [lower, upper] : bounds) {
        // e.dims is still the zero-based slot being filled, so it may grow only after this call.
        // The subtraction is widened first because the count of a wide range does not fit a LONG.
        shape::SetBound(e, e.dims, lower, static_cast<LONGLONG>(upper) - lower + 1);
        ++e.dims;
    }
    return e;
}

std::string Text(const shape::Extents& e) {
    // Zero dimensions means that the reshape removed the array, which differs from an array with
    // an empty dimension such as 1..0.
    if (e.dims == 0) return "<no array>";
    std::string s;
    for (UINT d = 0; d < e.dims; ++d) {
        if (d) s += " x ";
        s += std::to_string(e.lower[d]) + ".." + std::to_string(e.Upper(d));
    }
    return s;
}

// "from>to+length" for moves, "at+length" for the others, in visiting order:
// storage order, for moves in the old layout.
struct Runs {
    // An empty string means that there are no such runs.
    std::string moves, dropped, unfilled;
};

// Turns a plan into text by walking it with the layouts of its two shapes. Dropped offsets count
// in the old layout and unfilled ones in the new, so equal numbers in the two lists need not mean
// the same element.
Runs RunsOf(const Plan& plan) {
    Runs out;
    const shape::Layout from = shape::Layout::Of(plan.from);
    const shape::Layout to = shape::Layout::Of(plan.to);
    reshape::ForEachMove(plan, from, to, false, [&](const reshape::Run& r) {
        out.moves += (out.moves.empty() ? "" : " ") + std::to_string(r.from) + ">" + std::to_string(r.to) +
                     "+" + std::to_string(r.length);
    });
    // The backward walk is the forward one reversed, run for run.
    std::string backward;
    reshape::ForEachMove(plan, from, to, true, [&](const reshape::Run& r) {
        // Each run is put in front of the text so far, so a reversed walk reads forward again:
        // visiting 3>6+9 and then 0>0+3 gives "0>0+3 3>6+9", the same text as the forward walk.
        backward = std::to_string(r.from) + ">" + std::to_string(r.to) + "+" + std::to_string(r.length) +
                   (backward.empty() ? "" : " ") + backward;
    });
    EXPECT_EQ(out.moves, backward);
    auto add = [](std::string& list) {
        // The returned callback refers to the string in out, not to a copy, and that string
        // outlives both walks below.
        return [&list](size_t at, size_t length) {
            list += (list.empty() ? "" : " ") + std::to_string(at) + "+" + std::to_string(length);
        };
    };
    reshape::ForEachDropped(plan, from, add(out.dropped));
    reshape::ForEachUnfilled(plan, to, add(out.unfilled));
    return out;
}

// One call and its expected result. When hr is a failure the four texts are left empty and are not
// compared.
struct Row {
    const char* what;
    std::function<HRESULT(Plan*)> make;
    HRESULT hr;
    const char* to;
    const char* moves;
    const char* dropped;
    const char* unfilled;
};

TEST(ReshapePlan, RunsOfEachReshape) {
    // 3 x 4: element (i, j) at offset (i - 1) + 3 (j - 1).
    const shape::Extents grid = Shape({{1, 3}, {1, 4}});
    // Dimension 1 has a single index, so deleting it empties that dimension while dimension 2
    // still holds two elements.
    const shape::Extents column = Shape({{1, 1}, {1, 2}});
    // In the first row columns grow from 3 to 4 elements, so column 2 starts at 3 in the old
    // layout and at 4 in the new: its first element moves 3>4+1, the two behind the gap 4>6+2, and
    // offset 5 starts empty. Runs that touch in both layouts are expected as one, as in "0>0+12"
    // for four whole columns.
    const Row rows[] = {
        {"Insert(1, 2) splits every column into two runs",
         [&](Plan* p) { return reshape::PlanInsert(grid, 1, 2, p); }, S_OK, "1..4 x 1..4",
         "0>0+1 1>2+2 3>4+1 4>6+2 6>8+1 7>10+2 9>12+1 10>14+2", "", "1+1 5+1 9+1 13+1"},
        {"Insert(2, 2) in the last dimension: the slabs behind move as one run",
         [&](Plan* p) { return reshape::PlanInsert(grid, 2, 2, p); }, S_OK, "1..3 x 1..5",
         "0>0+3 3>6+9", "", "3+3"},
        {"Insert(2, 7) beyond the end extends up to it",
         [&](Plan* p) { return reshape::PlanInsert(grid, 2, 7, p); }, S_OK, "1..3 x 1..7",
         "0>0+12", "", "12+9"},
        {"Delete(1, 2)", [&](Plan* p) { return reshape::PlanDelete(grid, 1, 2, true, p); }, S_OK,
         "1..2 x 1..4", "0>0+1 2>1+1 3>2+1 5>3+1 6>4+1 8>5+1 9>6+1 11>7+1", "1+1 4+1 7+1 10+1", ""},
        {"Delete(2, 4): the last slab goes", [&](Plan* p) { return reshape::PlanDelete(grid, 2, 4, true, p); },
         S_OK, "1..3 x 1..3", "0>0+9", "9+3", ""},
        {"Delete of a dimension's last index: the dimension goes",
         [&](Plan* p) { return reshape::PlanDelete(column, 1, 1, true, p); }, S_OK, "1..2", "0>0+2", "", ""},
        {"Delete of a dimension's last index with AutoReDim off: the array goes",
         [&](Plan* p) { return reshape::PlanDelete(column, 1, 1, false, p); }, S_OK, "<no array>", "", "0+2", ""},
        {"InsertDim(2, 0, 1): the old elements at index 0 of the new dimension",
         [&](Plan* p) { return reshape::PlanInsertDimension(grid, 2, 0, 1, p); }, S_OK,
         "1..3 x 0..1 x 1..4", "0>0+3 3>6+3 6>12+3 9>18+3", "", "3+3 9+3 15+3 21+3"},
        {"DeleteDim(1): the elements at its lower bound stay",
         [&](Plan* p) { return reshape::PlanDeleteDimension(grid, 1, p); }, S_OK, "1..4",
         "0>0+1 3>1+1 6>2+1 9>3+1", "1+2 4+2 7+2 10+2", ""},
        {"ReDim to other bounds: indices both shapes have keep their place",
         [&](Plan* p) {
             *p = reshape::PlanReDim(grid, Shape({{0, 2}, {2, 5}}));
             // PlanReDim returns the plan itself, so the lambda supplies the HRESULT. The shapes
             // share indices 1..2 x 2..4: element (1, 2) is at 3 in the old layout and at 1 in the
             // new, hence 3>1+2. Neighbouring dropped or unfilled runs may stay separate, as in
             // "9+1 10+2" for the new column 5, and the expected text depends on that split.
             return S_OK;
         },
         S_OK, "0..2 x 2..5", "3>1+2 6>4+2 9>7+2", "0+2 2+1 5+1 8+1 11+1", "0+1 3+1 6+1 9+1 10+2"},
        {"ReDim to fewer dimensions keeps the slab at the dropped upper bounds",
         [&](Plan* p) {
             *p = reshape::PlanReDim(grid, Shape({{1, 3}}));
             // Dimension 2 is dropped at its upper bound 4, whose column starts at 3 * 3 = 9.
             // DeleteDim keeps the lower bound instead.
             return S_OK;
         },
         S_OK, "1..3", "9>0+3", "0+9", ""},
        {"ReDim to more dimensions: the old elements at the new ones' lower bounds",
         [&](Plan* p) {
             *p = reshape::PlanReDim(grid, Shape({{1, 3}, {1, 4}, {5, 6}}));
             // Index 5 of the new dimension takes all 12 old elements, and index 6 is the second
             // slab of 12, which starts empty.
             return S_OK;
         },
         S_OK, "1..3 x 1..4 x 5..6", "0>0+12", "", "12+12"},
        {"ReDim to an empty shape keeps nothing",
         [&](Plan* p) {
             *p = reshape::PlanReDim(grid, Shape({{1, 3}, {1, 4}, {1, 0}}));
             // The third dimension has no indices, so the new shape has no elements: all 12 old
             // ones are dropped and nothing is left to fill.
             return S_OK;
         },
         S_OK, "1..3 x 1..4 x 1..0", "", "0+12", ""},
        {"Insert(1, 2) of 3 indices opens three in every column",
         [&](Plan* p) { return reshape::PlanInsert(grid, 1, 2, 3, p); }, S_OK, "1..6 x 1..4",
         "0>0+1 1>4+2 3>6+1 4>10+2 6>12+1 7>16+2 9>18+1 10>22+2", "", "1+3 7+3 13+3 19+3"},
        {"Insert(2, 2) of 2 in the last dimension: one run behind them",
         [&](Plan* p) { return reshape::PlanInsert(grid, 2, 2, 2, p); }, S_OK, "1..3 x 1..6",
         "0>0+3 3>9+9", "", "3+6"},
        {"Insert(2, 7) of 2 beyond the end: up to the index, then one more",
         [&](Plan* p) { return reshape::PlanInsert(grid, 2, 7, 2, p); }, S_OK, "1..3 x 1..8",
         "0>0+12", "", "12+12"},
        {"Insert of 0 indices keeps everything",
         [&](Plan* p) { return reshape::PlanInsert(grid, 1, 2, 0, p); }, S_OK, "1..3 x 1..4", "0>0+12", "", ""},
        {"Delete(1, 2) of 2", [&](Plan* p) { return reshape::PlanDelete(grid, 1, 2, 2, true, p); }, S_OK,
         "1..1 x 1..4", "0>0+1 3>1+1 6>2+1 9>3+1", "1+2 4+2 7+2 10+2", ""},
        {"Delete of a whole dimension: it goes, keeping what its last index held",
         [&](Plan* p) { return reshape::PlanDelete(grid, 2, 1, 4, true, p); }, S_OK, "1..3", "9>0+3", "0+9", ""},
        {"Delete of a whole dimension with AutoReDim off: the array goes",
         [&](Plan* p) { return reshape::PlanDelete(grid, 2, 1, 4, false, p); }, S_OK, "<no array>", "", "0+12",
         ""},
        {"Delete of 0 indices keeps everything",
         [&](Plan* p) { return reshape::PlanDelete(grid, 2, 4, 0, true, p); }, S_OK, "1..3 x 1..4", "0>0+12", "",
         ""},
        {"Delete of a run that leaves the dimension",
         [&](Plan* p) { return reshape::PlanDelete(grid, 1, 2, 3, true, p); }, DISP_E_BADINDEX, "", "", "", ""},
        {"Delete of a negative count", [&](Plan* p) { return reshape::PlanDelete(grid, 1, 2, -1, true, p); },
         E_INVALIDARG, "", "", "", ""},
        {"Insert of a negative count", [&](Plan* p) { return reshape::PlanInsert(grid, 1, 2, -1, p); },
         E_INVALIDARG, "", "", "", ""},
        {"Insert of more indices than a dimension holds",
         [&](Plan* p) { return reshape::PlanInsert(grid, 1, 2, 2147483647, p); }, DISP_E_BADINDEX, "", "", "",
         ""},
        {"Insert in a dimension that does not exist",
         [&](Plan* p) { return reshape::PlanInsert(grid, 3, 1, p); }, DISP_E_BADINDEX, "", "", "", ""},
        {"Insert below the lower bound", [&](Plan* p) { return reshape::PlanInsert(grid, 1, 0, p); },
         DISP_E_BADINDEX, "", "", "", ""},
        {"Insert past the top of the index range",
         [&](Plan* p) { return reshape::PlanInsert(Shape({{2147483645, 2147483647}}), 1, 2147483647, p); },
         DISP_E_BADINDEX, "", "", "", ""},
        {"Delete outside the bounds", [&](Plan* p) { return reshape::PlanDelete(grid, 1, 4, true, p); },
         DISP_E_BADINDEX, "", "", "", ""},
        {"Delete of the only index of the only dimension, AutoReDim on",
         [&](Plan* p) { return reshape::PlanDelete(Shape({{5, 5}}), 1, 5, true, p); }, DISP_E_BADINDEX, "",
         "", "", ""},
        {"DeleteDim of the only dimension",
         [&](Plan* p) { return reshape::PlanDeleteDimension(Shape({{1, 3}}), 1, p); }, DISP_E_BADINDEX, "",
         "", "", ""},
        {"InsertDim beyond ten dimensions",
         [&](Plan* p) {
             // The shape already has ten dimensions, and position 1 with bounds 0..0 is otherwise
             // acceptable, so the refusal comes from the eleventh dimension.
             return reshape::PlanInsertDimension(
                 Shape({{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}), 1, 0,
                 0, p);
         },
         DISP_E_BADINDEX, "", "", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Plan plan;
        // An unexpected result ends the whole test here, before a plan that may not have been
        // filled in is read; later rows then do not run.
        ASSERT_EQ(row.make(&plan), row.hr);
        if (FAILED(row.hr)) continue;
        EXPECT_EQ(Text(plan.to), row.to);
        // RunsOf also compares the backward walk with the forward one, so each row that succeeds
        // checks both directions.
        const Runs runs = RunsOf(plan);
        EXPECT_EQ(runs.moves, row.moves);
        EXPECT_EQ(runs.dropped, row.dropped);
        EXPECT_EQ(runs.unfilled, row.unfilled);
    }
}

}  // namespace
