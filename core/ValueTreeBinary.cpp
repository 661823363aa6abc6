/*
 * Converts a Tree<Value> to and from a flat binary form, and builds trees from parsed JSON.
 * Writing walks the tree depth first and appends, for each visited node, a 'P' path record
 * followed by the node's Value record. Only after the walk are the pair count and total size
 * written into the 16-byte header. Reading checks that every pair lies inside the input before
 * adding any node, then decodes the pairs in a second pass. JSON items are walked recursively,
 * with array elements named by their index.
 */
#include "core/ValueTreeBinary.h"

#include <cjson/cJSON.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/Log.h"
#include "core/TextUtils.h"

namespace
{
constexpr size_t kHeaderSize = 16;

void printWriteFailure()
{
  ko::logLine("valueTreeToBinary: a path or value is too long for its record!");
}
}  // namespace

std::vector<uint8_t> valueTreeToBinary(const Tree<Value>& tree)
{
  // The 16-byte header is reserved as zeros and filled once the count and final size are known.
  std::vector<uint8_t> out(kHeaderSize, 0);
  uint64_t count = 0;
  for (Tree<Value>::const_iterator it(&tree); !it.atEnd(); ++it)
  {
    const ko::TextFragment pathText = ko::pathToText(it.getCurrentPath(), '/');
    // The path length must fit the record header's 24-bit length field.
    if (pathText.byteLength() > kMaxRecordLength)
    {
      printWriteFailure();
      return {};
    }
    ko::appendU32LE(out, ko::recordHeader('P', uint32_t(pathText.byteLength())));
    out.insert(out.end(), pathText.getText(), pathText.getText() + pathText.byteLength());
    if (!appendValueRecord(*it, out))
    {
      printWriteFailure();
      return {};
    }
    ++count;
  }
  ko::writeU64LE(out.data(), count);
  // The stored total length includes the header itself.
  ko::writeU64LE(out.data() + 8, uint64_t(out.size()));
  return out;
}

namespace
{
struct PairSpan
{
  size_t pathOffset;   // offset of the path record
  size_t valueOffset;  // offset of the value record
  size_t valueSize;    // byte size of the value record
  size_t next;         // offset of the next pair
};

// Bounds of the pair at pos, checked against size; false on any overrun.
bool measurePair(const uint8_t* data, size_t size, size_t pos, PairSpan& span)
{
  // pos is compared with size before subtracting, so the unsigned difference cannot wrap.
  if (pos > size || size - pos < 4)
    return false;
  const size_t pathLength = ko::readU32LE(data + pos) >> 8;
  // Written as a subtraction so a huge path length cannot overflow pos.
  if (size - pos - 4 < pathLength)
    return false;
  const size_t valueOffset = pos + 4 + pathLength;
  const size_t valueSize = valueRecordSize(data + valueOffset, size - valueOffset);
  // With a 3-byte path at pos 16, the value starts at 23; an 'F' record of 8 bytes puts the next
  // pair at 31.
  if (valueSize == 0 || valueSize > size - valueOffset)
    return false;
  span = PairSpan{pos, valueOffset, valueSize, valueOffset + valueSize};
  return true;
}
}  // namespace

Tree<Value> binaryToValueTree(const uint8_t* data, size_t size)
{
  Tree<Value> tree;
  if (data == nullptr || size < kHeaderSize + 1)
    return tree;
  const uint64_t count = ko::readU64LE(data);
  const uint64_t totalLength = ko::readU64LE(data + 8);
  // Records are bounded by size, not by the stored total length, which only has to be no larger.
  if (uint64_t(size) < totalLength || count == 0)
    return tree;

  // First pass: every pair must lie inside the input, or nothing is read. The
  // count is never used to size anything; each pair takes at least 8 bytes, so
  // the loop ends when the bytes do.
  size_t pos = kHeaderSize;
  PairSpan span{};
  for (uint64_t i = 0; i < count; ++i)
  {
    if (!measurePair(data, size, pos, span))
      return tree;
    pos = span.next;
  }

  // Second pass: build the tree.
  pos = kHeaderSize;
  for (uint64_t i = 0; i < count; ++i)
  {
    // The result is ignored because the first pass already measured these same positions
    // successfully.
    measurePair(data, size, pos, span);
    const uint32_t header = ko::readU32LE(data + pos);
    ko::Path path;
    // A pair whose first record is not 'P' is still spanned by its length but gets the empty path.
    if (char(header & 0xFF) == 'P')
    {
      const size_t n = header >> 8;
      path = ko::Path(ko::TextFragment(reinterpret_cast<const char*>(data + pos + 4), n));
    }
    tree.add(path, binaryToValue(data + span.valueOffset, span.valueSize));
    pos = span.next;
  }
  return tree;
}

Tree<Value> binaryToValueTree(const std::vector<uint8_t>& bytes)
{
  return binaryToValueTree(bytes.data(), bytes.size());
}

namespace
{
void addJsonItems(const cJSON* item, Tree<Value>& target, bool isArray, ko::Path prefix)
{
  uint64_t index = 0;
  // index advances over every sibling, including skipped true, false and null items, so array
  // names keep their positions.
  for (; item != nullptr; item = item->next, ++index)
  {
    ko::Path name;
    if (isArray)
      name = ko::Path(ko::textUtils::unsignedToText(index));
    else if (item->string != nullptr)
      name = ko::Path(item->string);
    const ko::Path path(prefix, name);
    // Only the low byte holds the item kind; cJSON flag bits above it are masked off.
    switch (item->type & 0xFF)
    {
      case cJSON_Number:
        target.add(path, Value(item->valuedouble));  // rounded to float
        break;
      case cJSON_String:
      {
        const char* s = item->valuestring ? item->valuestring : "";
        // The six-character prefix is skipped and the rest is Base64-decoded into a blob; a null
        // string becomes empty text.
        if (std::strncmp(s, "!BLOB!", 6) == 0)
          target.add(path, Value(ko::textUtils::base64Decode(ko::TextFragment(s + 6))));
        else
          target.add(path, Value(s));
        break;
      }
      case cJSON_Array:
        addJsonItems(item->child, target, true, path);
        break;
      case cJSON_Object:
        addJsonItems(item->child, target, false, path);
        break;
      default:  // true, false, null
        break;
    }
  }
}
}  // namespace

// Returns a copy of target after adding to it in place.
Tree<Value> jsonItemsToValueTree(const cJSON* item, Tree<Value>& target, bool isArray,
                                 ko::Path prefix)
{
  addJsonItems(item, target, isArray, prefix);
  return target;
}

Tree<Value> jsonTextToValueTree(const char* text, size_t lengthInBytes)
{
  Tree<Value> tree;
  if (text == nullptr)
    return tree;
  cJSON* root = cJSON_ParseWithLength(text, lengthInBytes);
  if (root == nullptr)
    return tree;
  // Only a root object contributes; a root array or scalar gives an empty tree.
  if (cJSON_IsObject(root))
    addJsonItems(root->child, tree, false, ko::Path());
  cJSON_Delete(root);
  return tree;
}
