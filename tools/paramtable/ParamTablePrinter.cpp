/*
 * Prints one tab-separated line per parameter description: its position in the list, name, the
 * host id and state index it receives by counting, its groups and defined description keys, and
 * its default normalized and real values. The descriptions are built into a list, loaded into a
 * ParameterTree and reset to defaults, so the value columns show defaults. valueText renders every
 * Value type in the single text form used by all columns.
 */
#include "ParamTablePrinter.h"

#include <charconv>
#include <ostream>
#include <string>

#include "params/ParameterList.h"
#include "params/ParameterTree.h"

namespace ko
{
namespace
{
// The shortest decimal form that reads back to the same float.
std::string floatText(float f)
{
  char buf[64];
  // With no format argument to_chars gives the shortest form that reads back exactly, so 0.1f
  // prints as "0.1".
  const auto result = std::to_chars(buf, buf + sizeof(buf), f);
  return std::string(buf, result.ptr);
}

std::string valueText(const Value& v)
{
  switch (v.getType())
  {
    case Value::kFloat:
      return floatText(v.getFloatValue());
    case Value::kUnsigned:
      // The "u" suffix tells unsigned values apart from floats with the same digits.
      return std::to_string(v.getUnsignedValue()) + "u";
    case Value::kText:
    {
      const TextFragment t = v.getTextValue();
      return "\"" + std::string(t.getText(), t.byteLength()) + "\"";
    }
    case Value::kMatrix:
    {
      const Matrix& m = v.getMatrixValue();
      std::string s = "[";
      const int n = static_cast<int>(m.packedSize());
      for (int i = 0; i < n; ++i)
        s += (i ? ", " : "") + floatText(m[i]);
      return s + "]";
    }
    case Value::kBlob:
    {
      static const char* hex = "0123456789abcdef";
      // The size is followed by two lowercase hex digits per byte: bytes {0x1f, 0xa0} print as
      // "blob(2):1fa0".
      std::string s = "blob(" + std::to_string(v.getBlobSize()) + "):";
      const auto* bytes = static_cast<const uint8_t*>(v.getBlobData());
      for (size_t i = 0; i < v.getBlobSize(); ++i)
      {
        s += hex[bytes[i] >> 4];
        s += hex[bytes[i] & 15];
      }
      return s;
    }
    case Value::kInterval:
      return "interval";
    default:
      return "undefined";
  }
}

// Every key a description may hold, in the order they are printed.
const char* const kKeys[] = {
    "range",       "default",    "plaindefault",     "units",          "listitems",
    "log",         "bisquare",   "offset",           "integer_values", "use_list_values_as_int",
    "automatable", "persistent", "controller_param", "lfoable",        "learnable",
    "read_only",   "num_items",  "bipolar"};

const char* const kGroups[] = {"automatable", "processor_state", "controller_state",
                               "lfoable",     "learnable",       "utils_compatible"};
}  // namespace

void printParameterTable(std::ostream& out)
{
  ParameterDescriptionList list;
  buildParameterDescriptions(list);
  ParameterTree tree;
  addParametersToTree(list, tree);
  // Without this the norm and real columns would not show default values.
  tree.setAllToDefaults();

  out << "# position\tname\thost id\tstate index\tgroups\tkeys\tdefault normalized\tdefault real"
         "\treal at 0 and 1\n";
  int hostId = 0, stateIndex = 0;
  for (size_t i = 0; i < list.size(); ++i)
  {
    const ParameterDescription& d = *list[i];
    const Path name = getParameterName(d);
    std::string line = std::to_string(i) + "\t" + valueText(d.getProperty(Path("name")));

    line += "\thost=";
    // Ids count only automatable parameters, in list order: if positions 0 and 2 are automatable
    // and 1 is not, the lines get host=0, host=- and host=1. State indices count processor_state
    // parameters the same way.
    line += paramIsInGroup(d, Symbol("automatable")) ? std::to_string(hostId++) : "-";
    line += "\tstate=";
    line += paramIsInGroup(d, Symbol("processor_state")) ? std::to_string(stateIndex++) : "-";

    std::string groups;
    for (const char* g : kGroups)
    {
      if (paramIsInGroup(d, Symbol(g)))
        groups += (groups.empty() ? "" : ",") + std::string(g);
    }
    // Group names appear in kGroups order, comma separated, or "-" when the parameter is in none
    // of them.
    line += "\tgroups=" + (groups.empty() ? std::string("-") : groups);

    std::string keys;
    for (const char* k : kKeys)
    {
      const Value v = d.getProperty(Path(k));
      // Keys the description does not hold come back undefined and are left out.
      if (v.getType() != Value::kUndefined)
        keys += (keys.empty() ? "" : " ") + std::string(k) + "=" + valueText(v);
    }
    line += "\t" + keys;

    line += "\tnorm=" + valueText(tree.getNormalizedValue(name));
    line += "\treal=" + valueText(tree.getRealValue(name));
    const bool numeric = tree.getRealValueType(name) == Value::kFloat;
    // Only float real values get a span, mapping the normalized ends 0 and 1 through the tree.
    if (numeric)
    {
      line += "\tspan=[" + valueText(tree.normalizedToRealValue(Value(0.f), name)) + ", " +
              valueText(tree.normalizedToRealValue(Value(1.f), name)) + "]";
    }
    out << line << "\n";
  }
}

}  // namespace ko
