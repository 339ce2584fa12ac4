// The boot store's pure decisions: the timeout's conversion, the display-order count, the
// clamp, which variables hold an object, and the order arguments travel in.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>

#include "Automation.h"
#include "BootStore.h"

namespace {

using tarnik::Int32FromVariant;

// Checks the helpers beneath the boot store's calls on hand-made VARIANTs and plain numbers, so no
// provider is needed. Make gives an initialised VARIANT with its type changed, and With lets a
// lambda fill the field that belongs to that type. A conversion answers an empty optional when the
// value is no number or does not fit, an object lookup answers null, and a call on a variable
// without an object throws. Tests that allocate a BSTR for a VARIANT of their own free it with
// VariantClear.
VARIANT Make(VARTYPE vt) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  return v;
}

// One VARIANT of type vt whose field set sets.
template <typename Set>
VARIANT With(VARTYPE vt, Set set) {
  // The fields share one union, so set must fill the one that vt names. The result is a plain copy
  // with no owner, which suits the numbers used here; a BSTR would have to be freed by the caller.
  VARIANT v = Make(vt);
  set(v);
  return v;
}

// The range is judged before the value is narrowed: the low 32 bits of 4294967296 + 6 are 6, yet
// the row expects nothing. Unsigned values stay unsigned, so 0x80000000 is too large rather than
// negative. A floating value counts only when it is whole and in range: 45.0 gives 45, 3.5 and
// 3e10 give nothing.
TEST(Int32FromVariant, NumbersOfEveryWidth) {
  const std::optional<int32_t> none;
  const struct {
    VARIANT value;
    std::optional<int32_t> expected;
  } cases[] = {
      {With(VT_I4, [](VARIANT& v) { v.lVal = 6; }), 6},
      {With(VT_I4, [](VARIANT& v) { v.lVal = 0; }), 0},
      {With(VT_I4, [](VARIANT& v) { v.lVal = INT_MIN; }), INT_MIN},
      {With(VT_I2, [](VARIANT& v) { v.iVal = -45; }), -45},
      {With(VT_UI1, [](VARIANT& v) { v.bVal = 200; }), 200},
      {With(VT_I1, [](VARIANT& v) { v.cVal = -3; }), -3},
      {With(VT_UI2, [](VARIANT& v) { v.uiVal = 65535; }), 65535},
      {With(VT_UI4, [](VARIANT& v) { v.ulVal = 45; }), 45},
      {With(VT_UI4, [](VARIANT& v) { v.ulVal = 0x80000000u; }), none},
      {With(VT_INT, [](VARIANT& v) { v.intVal = 7; }), 7},
      {With(VT_UINT, [](VARIANT& v) { v.uintVal = 0xFFFFFFFFu; }), none},
      {With(VT_I8, [](VARIANT& v) { v.llVal = 45; }), 45},
      {With(VT_I8, [](VARIANT& v) { v.llVal = -1; }), -1},
      {With(VT_I8, [](VARIANT& v) { v.llVal = INT_MAX; }), INT_MAX},
      {With(VT_I8, [](VARIANT& v) { v.llVal = INT64_C(2147483648); }), none},
      {With(VT_I8, [](VARIANT& v) { v.llVal = INT64_C(-2147483649); }), none},
      {With(VT_I8, [](VARIANT& v) { v.llVal = INT64_C(4294967296) + 6; }), none},  // not cut to 6
      {With(VT_UI8, [](VARIANT& v) { v.ullVal = 30; }), 30},
      {With(VT_UI8, [](VARIANT& v) { v.ullVal = UINT64_MAX; }), none},
      {With(VT_R8, [](VARIANT& v) { v.dblVal = 45.0; }), 45},
      {With(VT_R8, [](VARIANT& v) { v.dblVal = 3.5; }), none},
      {With(VT_R8, [](VARIANT& v) { v.dblVal = 3e10; }), none},
      {With(VT_R4, [](VARIANT& v) { v.fltVal = -2.0f; }), -2},
      {Make(VT_EMPTY), none},
      {Make(VT_NULL), none},
      {With(VT_BOOL, [](VARIANT& v) { v.boolVal = VARIANT_TRUE; }), none},
      {Make(VT_DISPATCH), none},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
    EXPECT_EQ(Int32FromVariant(cases[i].value), cases[i].expected) << "row " << i << ", vt " << cases[i].value.vt;
}

// Blanks are accepted before the number but not after it. Cut to 32 bits, 4294967296 would read as
// 0 and 18446744073709551615 as -1, so both must be refused instead.
TEST(Int32FromVariant, TextHoldingANumber) {
  const struct {
    const wchar_t* text;
    std::optional<int32_t> expected;
  } cases[] = {
      {L"45", 45},          {L"0", 0},           {L"-1", -1},         {L"  6", 6},
      {L"0x1E", 30},        {L"$A", 10},         {L"2147483647", INT_MAX},
      {L"4294967296", std::nullopt},             {L"18446744073709551615", std::nullopt},
      {L"abc", std::nullopt}, {L"", std::nullopt}, {L"6 ", std::nullopt}, {L"3.5", std::nullopt},
      {L"\x0661", std::nullopt},  // a digit of another script is no number here
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    VARIANT v = Make(VT_BSTR);
    v.bstrVal = SysAllocString(cases[i].text);
    EXPECT_EQ(Int32FromVariant(v), cases[i].expected) << "row " << i;
    VariantClear(&v);
  }
  VARIANT nul = Make(VT_BSTR);
  // The explicit length of 2 keeps the NUL inside the BSTR; SysAllocString would stop at it and
  // leave a plain 6, which converts.
  nul.bstrVal = SysAllocStringLen(L"6\0", 2);  // an embedded NUL is trailing text
  EXPECT_EQ(Int32FromVariant(nul), std::nullopt);
  VariantClear(&nul);
  VARIANT none = Make(VT_BSTR);  // a null BSTR is the empty text
  EXPECT_EQ(Int32FromVariant(none), std::nullopt);
}

TEST(Int32FromVariant, FollowsReferences) {
  LONG seconds = 45;
  VARIANT ref = Make(VT_BYREF | VT_I4);
  ref.plVal = &seconds;
  EXPECT_EQ(Int32FromVariant(ref), 45);

  // The low 32 bits of 2^40 are all zero, so a reference read without the range check would answer
  // 0.
  LONGLONG big = INT64_C(1) << 40;
  VARIANT bigRef = Make(VT_BYREF | VT_I8);
  bigRef.pllVal = &big;
  EXPECT_EQ(Int32FromVariant(bigRef), std::nullopt);

  VARIANT inner = Make(VT_BSTR);
  inner.bstrVal = SysAllocString(L"12");
  VARIANT outer = Make(VT_BYREF | VT_VARIANT);
  outer.pvarVal = &inner;
  EXPECT_EQ(Int32FromVariant(outer), 12);
  // Only inner owns the text; outer merely points at inner and has nothing to free.
  VariantClear(&inner);

  VARIANT dangling = Make(VT_BYREF | VT_I4);
  dangling.plVal = nullptr;
  EXPECT_EQ(Int32FromVariant(dangling), std::nullopt);
}

// Bounds that run backwards count as 0: for 3 and -3 the formula gives -5, which must not come
// out. The full LONG range gives 2147483647 + 2147483648 + 1 = 4294967296, which needs 64 bits and
// would wrap to 0 in 32.
TEST(EntryCountFromBounds, UpperMinusLowerPlusOne) {
  const struct {
    LONG lower, upper;
    int64_t expected;
  } cases[] = {
      {0, -1, 0}, {0, 0, 1}, {0, 1, 2}, {0, 9, 10}, {1, 2, 2}, {5, 4, 0}, {-3, 3, 7}, {3, -3, 0},
      {LONG_MIN, LONG_MAX, INT64_C(4294967296)},  // no overflow into a small or negative count
      {LONG_MAX, LONG_MIN, 0},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
    EXPECT_EQ(tarnik::EntryCountFromBounds(cases[i].lower, cases[i].upper), cases[i].expected) << "row " << i;
}

// Both limits belong to the range: 99 stays and 100 becomes 99, 0 stays and -1 becomes 0.
TEST(ClampBcdTimeout, IntoZeroToNinetyNine) {
  const struct {
    int32_t in, out;
  } cases[] = {{150, 99}, {100, 99}, {99, 99}, {6, 6}, {0, 0}, {-5, 0}, {-1, 0}, {INT_MAX, 99}, {INT_MIN, 0}};
  for (const auto& c : cases) EXPECT_EQ(tarnik::ClampBcdTimeout(c.in), c.out) << c.in;
}

TEST(DispatchIn, OnlyVariablesHoldingAnObject) {
  // The pointer is never called; it only has to be recognised.
  IDispatch* object = reinterpret_cast<IDispatch*>(static_cast<uintptr_t>(0x1000));
  VARIANT direct = Make(VT_DISPATCH);
  // These VARIANTs must not be cleared: VariantClear would call Release through the made-up
  // address.
  direct.pdispVal = object;
  EXPECT_EQ(tarnik::DispatchIn(direct), object);

  IDispatch* slot = object;
  VARIANT byRef = Make(VT_BYREF | VT_DISPATCH);
  byRef.ppdispVal = &slot;
  EXPECT_EQ(tarnik::DispatchIn(byRef), object);

  // Two steps lead to the object here: the reference to direct, then the pointer that direct
  // holds.
  VARIANT viaVariant = Make(VT_BYREF | VT_VARIANT);
  viaVariant.pvarVal = &direct;
  EXPECT_EQ(tarnik::DispatchIn(viaVariant), object);

  VARIANT nullObject = Make(VT_DISPATCH);
  VARIANT unknown = Make(VT_UNKNOWN);
  // This pointer is not null, yet the answer must be: asking it for IDispatch would mean calling
  // through the made-up address.
  unknown.punkVal = reinterpret_cast<IUnknown*>(object);
  VARIANT text = Make(VT_BSTR);
  VARIANT emptyRef = Make(VT_BYREF | VT_VARIANT);
  VARIANT empty = Make(VT_EMPTY);
  emptyRef.pvarVal = &empty;
  VARIANT nullRef = Make(VT_BYREF | VT_DISPATCH);
  for (const VARIANT* v : {&nullObject, &unknown, &text, &emptyRef, &nullRef, &empty})
    EXPECT_EQ(tarnik::DispatchIn(*v), nullptr) << "vt " << v->vt;
}

TEST(InvokeMember, FailsBeforeInvokingOnAVariableWithoutAnObject) {
  VARIANT empty = Make(VT_EMPTY);
  try {
    tarnik::InvokeMember(empty, L"OpenObject", DISPATCH_METHOD, tarnik::TDispArgs(), nullptr, tarnik::bsOpenBootManager);
    FAIL() << "no error";
  } catch (const tarnik::TAutomationError& e) {
    // The error carries the step that the caller passed in, which lets a walk name the place where
    // its chain broke.
    EXPECT_EQ(e.Step, tarnik::bsOpenBootManager);
  }
}

// IDispatch::Invoke expects its arguments in reverse, so the one added last, the reference to
// value, comes out at index 0 and the text added first at index 3.
TEST(TDispArgs, TravelLastFirst) {
  VARIANT out;
  VariantInit(&out);
  LONG value = 99;
  tarnik::TDispArgs args;
  args.Text(L"first").Int32(0x25000004).Out(&out).Int32Ref(&value);
  const std::vector<VARIANTARG> items = args.Reversed();
  // The fatal form stops the test here on a wrong count, before the lines below index past the
  // end.
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].vt, VT_BYREF | VT_I4);
  // The address itself must travel, not a copy of 99, so value has to stay alive for as long as
  // the arguments are in use.
  EXPECT_EQ(items[0].plVal, &value);
  EXPECT_EQ(items[1].vt, VT_BYREF | VT_VARIANT);
  EXPECT_EQ(items[1].pvarVal, &out);
  EXPECT_EQ(items[2].vt, VT_I4);
  EXPECT_EQ(items[2].lVal, 0x25000004);
  EXPECT_EQ(items[3].vt, VT_BSTR);
  EXPECT_STREQ(items[3].bstrVal, L"first");
}

}  // namespace
