/*
 * Keeps a tree's values in three parallel deques indexed by slot: a float normalized value, a
 * float real value and a kind (none, float or other). A name of the shared layout uses the slot at
 * its layout position, and any other name gets a slot appended past them, recorded in extraSlots_.
 * Values that are not both floats are also kept whole in two side trees keyed by name. Every
 * setter goes through _store, and conversions look up the description and projection, preferring
 * the tree's own over the layout's.
 */
#include "params/ParameterTree.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/Numeric.h"
#include "core/TextUtils.h"

namespace ko
{

namespace
{
// Keys read while converting values. They are made once, so conversions on
// the audio thread never touch the symbol table.
struct Keys
{
  Path name{"name"};
  Path defaultKey{"default"};
  Path plainDefault{"plaindefault"};
  Path range{"range"};
  Path units{"units"};
  Path listItems{"listitems"};
  Path integerValues{"integer_values"};
  Path useListValuesAsInt{"use_list_values_as_int"};
};

// Built on the first call and kept afterwards, so later calls construct no Path.
const Keys& keys()
{
  static const Keys k;
  return k;
}

template <typename V>
const V* findValue(const Tree<V>& tree, Path name)
{
  return tree.getValuePtr(name);
}

// The items of a "listitems" text: the parts between "/" separators, empty
// parts left out. Walks the bytes in place so that it allocates nothing.
class ListItems
{
 public:
  // holder_ is declared before text_ and size_, so it is initialised first, and the pointer taken
  // from it refers to the fragment this object keeps.
  explicit ListItems(TextFragment t)
      : holder_(std::move(t)), text_(holder_.getText()), size_(holder_.byteLength())
  {
  }

  // Counts only non-empty parts: "1/2//3" gives 3, and a leading or trailing "/" adds nothing.
  size_t count() const
  {
    size_t n = 0;
    for (size_t i = 0; i < size_;)
    {
      size_t len = _partLength(i);
      if (len > 0)
        ++n;
      // Steps past the part and its separator; after the last part, i reaches or passes size_ and
      // the loop ends.
      i += len + 1;
    }
    return n;
  }

  // The number written at the start of item index (0 when it starts with no
  // digit, -1 for an item of 16 code points or more, like parseDecimalDigits).
  // False when there is no such item.
  bool numberAt(size_t index, float& result) const
  {
    size_t n = 0;
    for (size_t i = 0; i < size_;)
    {
      size_t len = _partLength(i);
      if (len > 0)
      {
        if (n == index)
        {
          result = _parseLeadingDigits(text_ + i, len);
          return true;
        }
        ++n;
      }
      i += len + 1;
    }
    return false;
  }

 private:
  size_t _partLength(size_t start) const
  {
    size_t end = start;
    while (end < size_ && text_[end] != '/')
      ++end;
    return end - start;
  }

  // Code points are counted by skipping UTF-8 continuation bytes (10xxxxxx). Below 16 code points
  // at most 15 digits are read, which int64_t holds. Reading stops at the first non-digit, so
  // "12dB" gives 12 and "dB" gives 0.
  static float _parseLeadingDigits(const char* p, size_t len)
  {
    size_t codePoints = 0;
    for (size_t i = 0; i < len; ++i)
    {
      if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80)
        ++codePoints;
    }
    if (codePoints >= 16)
      return -1.f;
    int64_t v = 0;
    for (size_t i = 0; i < len && p[i] >= '0' && p[i] <= '9'; ++i)
      v = v * 10 + (p[i] - '0');
    return static_cast<float>(v);
  }

  TextFragment holder_;
  const char* text_;
  size_t size_;
};

// True for a description whose "units" is the text "list". Compares bytes,
// so that no symbol is looked up.
bool isListParameter(const ParameterDescription& d)
{
  // Any units value that is not text means the parameter is not a list.
  const Value& units = d.getPropertyRef(keys().units);
  if (units.getType() != Value::kText)
    return false;
  const TextFragment t = units.getTextValue();
  return t.byteLength() == 4 && std::memcmp(t.getText(), "list", 4) == 0;
}

// Default-constructed, so it is the identity pair. Every tree shares it when a name has no
// projection.
ParameterProjection& defaultProjection()
{
  static ParameterProjection p;
  return p;
}
}  // namespace

ParameterTree::~ParameterTree() = default;

// Both entries are keyed by the given name, which may differ from the description's own name.
// setAllToDefaults uses the description's own name.
void ParameterTree::addParameter(const ParameterDescription& description, Path name)
{
  projections[name] = createParameterProjection(description);
  descriptions[name] = std::make_unique<ParameterDescription>(description);
}

// Each held value is read through the old layout before layout_ is replaced, because slot lookups
// depend on it. After the swap, _store puts each value into its position in the new layout or into
// a fresh extra slot.
void ParameterTree::useLayout(std::shared_ptr<const ParameterLayout> layout)
{
  ++changeCount_;
  // The values held so far move to the slots of the new layout.
  struct Held
  {
    Path name;
    Value normalized;
    Value real;
  };
  std::vector<Held> held;
  if (layout_)
  {
    // A layout slot is carried over only when it holds a value and its name's lookup lands on it,
    // so a name the layout lists twice is carried over once.
    for (size_t i = 0; i < layout_->names.size() && i < values_.kinds.size(); ++i)
      if (values_.kinds[i] != ParameterValues::kNone && _findSlot(layout_->names[i]) == i)
        held.push_back({layout_->names[i], getNormalizedValue(layout_->names[i]),
                        getRealValue(layout_->names[i])});
  }
  // All extra slots are collected. One holding no value reads back undefined in both forms, and
  // _store then drops it without giving it a slot.
  for (Tree<size_t>::const_iterator it(&extraSlots_); !it.atEnd(); ++it)
  {
    const Path name = it.getCurrentPath();
    held.push_back({name, getNormalizedValue(name), getRealValue(name)});
  }

  layout_ = std::move(layout);
  // The deques are rebuilt here, so addresses handed out by findRealFloat or findNormalizedFloat
  // before this call no longer point into this tree.
  values_ = ParameterValues();
  extraSlots_.clear();
  const size_t n = layout_ ? layout_->names.size() : 0;
  values_.normalized.resize(n, 0.f);
  values_.real.resize(n, 0.f);
  values_.kinds.resize(n, ParameterValues::kNone);
  for (const Held& h : held)
    _store(h.name, h.normalized, h.real);
}

// Extra slots are stored as slot + 1, so a stored 0 reads as no slot.
size_t ParameterTree::_findSlot(Path name) const
{
  if (layout_)
  {
    const size_t position = layout_->findExactPosition(name);
    if (position != kNoSlot)
      return position;
  }
  const size_t* extra = extraSlots_.getValuePtr(name);
  return extra && *extra ? *extra - 1 : kNoSlot;
}

// New slots go on the end of the deques: with a 300-name layout, the first extra name gets slot
// 300, stored as 301. Appending to a deque keeps the addresses of existing elements, and
// findRealFloat relies on that.
size_t ParameterTree::_addSlot(Path name)
{
  size_t slot = _findSlot(name);
  if (slot != kNoSlot)
    return slot;
  slot = values_.kinds.size();
  values_.normalized.push_back(0.f);
  values_.real.push_back(0.f);
  values_.kinds.push_back(ParameterValues::kNone);
  extraSlots_.add(name, slot + 1);
  return slot;
}

// Only a slot of kind other has side values. They are reset to undefined in place, not removed
// from the side trees.
void ParameterTree::_dropOther(Path name, size_t slot)
{
  if (values_.kinds[slot] != ParameterValues::kOther)
    return;
  if (Value* v = values_.otherNormalized.getValuePtr(name))
    *v = Value();
  if (Value* v = values_.otherReal.getValuePtr(name))
    *v = Value();
}

void ParameterTree::_store(Path name, const Value& normalized, const Value& real)
{
  ++changeCount_;
  // Both undefined means forget the value. An existing slot goes back to zeros and no kind, and a
  // name without a slot is not given one.
  if (normalized.getType() == Value::kUndefined && real.getType() == Value::kUndefined)
  {
    const size_t slot = _findSlot(name);
    if (slot == kNoSlot)
      return;
    _dropOther(name, slot);
    values_.normalized[slot] = 0.f;
    values_.real[slot] = 0.f;
    values_.kinds[slot] = ParameterValues::kNone;
    return;
  }
  const size_t slot = _addSlot(name);
  // The float parts are written for every type, so float readers see the new value's float part.
  values_.normalized[slot] = normalized.getFloatValue();
  values_.real[slot] = real.getFloatValue();
  if (normalized.getType() == Value::kFloat && real.getType() == Value::kFloat)
  {
    _dropOther(name, slot);
    values_.kinds[slot] = ParameterValues::kFloat;
    return;
  }
  // A float paired with a non-float, or two non-floats, is kept whole in the side trees; the kind
  // says to look there.
  values_.kinds[slot] = ParameterValues::kOther;
  values_.otherNormalized.add(name, normalized);
  values_.otherReal.add(name, real);
}

void addParametersToTree(const ParameterDescriptionList& list, ParameterTree& tree)
{
  // Null entries of the list are skipped.
  for (const auto& d : list)
  {
    if (d)
      tree.addParameter(*d, getParameterName(*d));
  }
}

const ParameterDescription* ParameterTree::_ownDescription(Path name) const
{
  const auto* slot = findValue(descriptions, name);
  return slot ? slot->get() : nullptr;
}

const ParameterDescription* ParameterTree::getDescription(Path name) const
{
  // The tree's own description takes precedence over the layout's for the same name.
  if (const ParameterDescription* own = _ownDescription(name))
    return own;
  if (layout_)
  {
    const auto* shared = layout_->descriptionsByName.getValuePtr(name);
    return shared ? *shared : nullptr;
  }
  return nullptr;
}

void ParameterTree::setAllToDefaults()
{
  ++changeCount_;
  // Layout defaults go in first and the tree's own descriptions are applied after, so for a name
  // with both, its own default wins.
  if (layout_)
  {
    // The layout worked the defaults out once; they are copied slot by slot.
    const ParameterValues& d = layout_->defaults;
    const size_t n = std::min(d.kinds.size(), values_.kinds.size());
    for (size_t i = 0; i < n; ++i)
    {
      // A slot empty in both the defaults and here needs no write. A slot holding a value that has
      // no default is reset to none.
      if (d.kinds[i] == ParameterValues::kNone && values_.kinds[i] == ParameterValues::kNone)
        continue;
      const Path& name = layout_->names[i];
      _dropOther(name, i);
      values_.normalized[i] = d.normalized[i];
      values_.real[i] = d.real[i];
      values_.kinds[i] = d.kinds[i];
      if (d.kinds[i] == ParameterValues::kOther)
      {
        const Value* normalized = d.otherNormalized.getValuePtr(name);
        const Value* real = d.otherReal.getValuePtr(name);
        values_.otherNormalized.add(name, normalized ? *normalized : Value());
        values_.otherReal.add(name, real ? *real : Value());
      }
    }
  }

  // Names come from each description's own name, not the key it was added under.
  std::vector<Path> names;
  for (Tree<std::unique_ptr<ParameterDescription>>::const_iterator it(&descriptions); !it.atEnd();
       ++it)
  {
    const std::unique_ptr<ParameterDescription>& d = *it;
    if (d)
      names.push_back(getParameterName(*d));
  }
  for (const Path& name : names)
    setNormalizedValue(name, getDefaultNormalizedValue(name));
}

Value ParameterTree::getDefaultNormalizedValue(Path name)
{
  const auto& k = keys();
  const ParameterDescription* d = getDescription(name);
  if (!d)
    return Value();

  // Precedence is "default", then "plaindefault", then a bare "range".
  if (d->hasProperty(k.defaultKey))
  {
    Value v = d->getProperty(k.defaultKey);
    if (v.getType() == Value::kText)
    {
      const TextFragment t = v.getTextValue();
      const char* bytes = t.getText();
      const size_t n = t.byteLength();
      // The text "blob" gives four zero bytes, and "!BLOB!" gives the Base64 decoding of the text
      // after those six bytes. Any other text is returned unchanged.
      if (n == 4 && std::memcmp(bytes, "blob", 4) == 0)
      {
        const uint8_t zeros[4] = {0, 0, 0, 0};
        return Value(zeros, 4);
      }
      if (n >= 6 && std::memcmp(bytes, "!BLOB!", 6) == 0)
      {
        std::vector<uint8_t> decoded = textUtils::base64Decode(TextFragment(bytes + 6, n - 6));
        return Value(decoded);
      }
    }
    return v;
  }
  if (d->hasProperty(k.plainDefault))
  {
    // The plain default is a real value, so it goes through the inverse projection: over a linear
    // range of 20 to 200, 65 gives 0.25.
    Value plain(d->getProperty(k.plainDefault).getFloatValue());
    return Value(realToNormalized(plain, name));
  }
  if (d->hasProperty(k.range))
    return Value(0.5f);
  return Value();
}

void ParameterTree::setValueUnprojected(Path name, const Value& value)
{
  _store(name, value, value);
}

void ParameterTree::setRealValue(Path name, const Value& value)
{
  // Only a float can be projected; any other value is stored unchanged as both forms.
  if (value.getType() == Value::kFloat)
    _store(name, Value(realToNormalized(value, name)), value);
  else
    _store(name, value, value);
}

void ParameterTree::setNormalizedValue(Path name, const Value& value)
{
  // normalizedToRealValue hands a non-float back unchanged, so such a value is also stored as both
  // forms.
  _store(name, value, normalizedToRealValue(value, name));
}

// No slot or a kind of none reads as undefined. A float slot builds a Value from its float, and an
// other slot returns the side tree's value.
Value ParameterTree::_valueIn(Path name, const std::deque<float>& floats,
                              const Tree<Value>& others) const
{
  const size_t slot = _findSlot(name);
  if (slot == kNoSlot)
    return Value();
  switch (values_.kinds[slot])
  {
    case ParameterValues::kFloat:
      return Value(floats[slot]);
    case ParameterValues::kOther:
      if (const Value* v = others.getValuePtr(name))
        return *v;
      return Value();
    default:
      return Value();
  }
}

Value ParameterTree::getRealValue(Path name) const
{
  return _valueIn(name, values_.real, values_.otherReal);
}

Value ParameterTree::getNormalizedValue(Path name) const
{
  return _valueIn(name, values_.normalized, values_.otherNormalized);
}

Value::Type ParameterTree::getRealValueType(Path name) const
{
  const size_t slot = _findSlot(name);
  if (slot == kNoSlot)
    return Value::kUndefined;
  switch (values_.kinds[slot])
  {
    case ParameterValues::kFloat:
      return Value::kFloat;
    case ParameterValues::kOther:
      if (const Value* v = values_.otherReal.getValuePtr(name))
        return v->getType();
      return Value::kUndefined;
    default:
      return Value::kUndefined;
  }
}

float ParameterTree::getNormalizedFloatValue(Path name) const
{
  const size_t slot = _findSlot(name);
  return slot == kNoSlot ? 0.f : values_.normalized[slot];
}

float ParameterTree::getRealFloatValue(Path name) const
{
  const size_t slot = _findSlot(name);
  return slot == kNoSlot ? 0.f : values_.real[slot];
}

// A slot of kind other whose real side value is undefined also counts as empty.
bool ParameterTree::hasValue(Path name) const
{
  const size_t slot = _findSlot(name);
  return slot != kNoSlot && values_.kinds[slot] != ParameterValues::kNone &&
         getRealValueType(name) != Value::kUndefined;
}

// The address points into the real deque, which only grows at its end between layout changes, so
// it stays valid when later names get slots.
const float* ParameterTree::findRealFloat(Path name) const
{
  const size_t slot = _findSlot(name);
  return slot != kNoSlot && values_.kinds[slot] != ParameterValues::kNone ? &values_.real[slot]
                                                                          : nullptr;
}

const float* ParameterTree::findNormalizedFloat(Path name) const
{
  const size_t slot = _findSlot(name);
  return slot != kNoSlot && values_.kinds[slot] != ParameterValues::kNone
             ? &values_.normalized[slot]
             : nullptr;
}

// The deques keep their size, so handed-out addresses stay valid and read 0. Unlike _dropOther,
// this empties the side trees.
void ParameterTree::clearValues()
{
  ++changeCount_;
  std::fill(values_.normalized.begin(), values_.normalized.end(), 0.f);
  std::fill(values_.real.begin(), values_.real.end(), 0.f);
  std::fill(values_.kinds.begin(), values_.kinds.end(), uint8_t(ParameterValues::kNone));
  values_.otherNormalized.clear();
  values_.otherReal.clear();
}

Value ParameterTree::normalizedToRealValue(const Value& value, Path name) const
{
  if (value.getType() != Value::kFloat)
    return value;
  const ParameterDescription* d = getDescription(name);
  if (!d)
    return Value(0.f);
  // With integer_values, r is then rounded to the nearest whole number: 2.9999998 gives 3.
  // nearbyint follows the current rounding mode, which by default rounds halves to even, so 2.5
  // gives 2.
  const float r = normalizedToReal(value, name);
  // The nearest whole number: a whole value's normalized form lands a hair
  // below it as often as above, and must come back as itself.
  if (d->getBoolPropertyWithDefault(keys().integerValues, false))
    return Value(static_cast<float>(floatToIntTowardZero(std::nearbyint(r))));
  return Value(r);
}

bool ParameterTree::realRange(Path name, float& lo, float& hi) const
{
  // The layout's precomputed range applies only to names the tree does not describe itself. A name
  // the layout lacks fails the size check and falls through to conversion.
  if (layout_ && !_ownDescription(name))
  {
    // Worked out once by the layout for its names.
    const size_t position = layout_->findExactPosition(name);
    if (position < layout_->realRanges.size())
    {
      const Interval r = layout_->realRanges[position];
      // A NaN bound or a reversed pair fails this test.
      if (!(r.first <= r.second))
        return false;
      lo = r.first;
      hi = r.second;
      return true;
    }
  }
  if (!getDescription(name))
    return false;
  // Converting 0 and 1 and then ordering them handles a decreasing mapping: a range of 10 to 0
  // gives lo 0 and hi 10.
  const float a = normalizedToRealValue(Value(0.f), name).getFloatValue();
  const float b = normalizedToRealValue(Value(1.f), name).getFloatValue();
  if (!std::isfinite(a) || !std::isfinite(b))
    return false;
  lo = std::min(a, b);
  hi = std::max(a, b);
  return true;
}

float ParameterTree::normalizedToReal(const Value& value, Path name) const
{
  const auto& k = keys();
  const ParameterDescription* d = getDescription(name);
  if (!d)
    return 0.f;
  const float x = value.getFloatValue();
  const ParameterProjection& p = getProjection(name);

  // Without use_list_values_as_int the projection alone decides, except that a list parameter is
  // kept within its item indices.
  if (!d->getBoolPropertyWithDefault(k.useListValuesAsInt, false))
  {
    const float r = p.normToReal(x);
    if (!isListParameter(*d))
      return r;
    // A list parameter's real value is an item index: keep it on an item
    // whatever the normalized value (outside 0..1, NaN). The list mapping
    // takes 1 to the last index (0 for fewer than two items).
    const float last = p.normToReal(1.f);
    // For four items last is 3, so normalized 1.2 gives 3.6, which is held at 3, and NaN gives 0.
    // The index is not rounded, so 0.5 gives 1.5.
    if (std::isnan(r) || !(last > 0.f))
      return 0.f;
    return std::max(0.f, std::min(r, last));
  }

  // With use_list_values_as_int, the real value is the number written on an item. For "1/2/4/8"
  // with list units, normalized 0.7 maps to 2.1, truncates to index 2 and gives 4. The index is
  // held within 0 to n-1.
  const ListItems items(d->getTextProperty(k.listItems));
  const size_t n = items.count();
  if (n == 0)
    return 0.f;
  int32_t i = floatToIntTowardZero(p.normToReal(x));
  if (i < 0)
    i = 0;
  if (static_cast<size_t>(i) >= n)
    i = static_cast<int32_t>(n - 1);
  float result = 0.f;
  items.numberAt(static_cast<size_t>(i), result);
  return result;
}

float ParameterTree::realToNormalized(const Value& value, Path name) const
{
  const auto& k = keys();
  const ParameterDescription* d = getDescription(name);
  if (!d)
    return 0.f;
  const float y = value.getFloatValue();
  const ParameterProjection& p = getProjection(name);
  if (!d->getBoolPropertyWithDefault(k.useListValuesAsInt, false))
    return p.realToNorm(y);

  // The first item whose number equals y gives its index, projected back: for "1/2/4/8" with list
  // units, 4 is index 2, which gives 2/3. A number on no item gives 0.
  const ListItems items(d->getTextProperty(k.listItems));
  const size_t n = items.count();
  for (size_t i = 0; i < n; ++i)
  {
    float number = 0.f;
    if (items.numberAt(i, number) && number == y)
      return p.realToNorm(static_cast<float>(i));
  }
  return 0.f;
}

const ParameterProjection& ParameterTree::getProjection(Path name) const
{
  // Same precedence as getDescription: a name the tree describes itself uses its own projection,
  // even when the layout has one.
  if (layout_ && !_ownDescription(name))
  {
    if (const ParameterProjection* shared = layout_->projections.getValuePtr(name))
      return *shared;
  }
  const ParameterProjection* p = findValue(projections, name);
  return p ? *p : defaultProjection();
}

}  // namespace ko
