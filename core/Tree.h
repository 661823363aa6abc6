// Tree<V>: a map from Symbol to child tree plus one value, addressed by ko::Path.
//
// Children are ordered by their symbols' ids, that is in the order in which
// their names were first interned in the process (not alphabetically), unless
// another key order is given. A walk (const_iterator) is depth first, pre-order,
// and visits only nodes whose value is set (see treeValueIsSet); the root
// itself is never visited.
//
// Lookups by path (getNode) walk the child maps and never allocate, so the
// audio thread may use them.
#pragma once

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/Path.h"
#include "core/Symbol.h"

namespace ko
{
namespace detail
{
template <typename T>
struct IsUniquePtr : std::false_type
{
};
template <typename T, typename D>
struct IsUniquePtr<std::unique_ptr<T, D>> : std::true_type
{
};
template <typename T, typename = void>
struct HasEquality : std::false_type
{
};
template <typename T>
struct HasEquality<T, std::void_t<decltype(std::declval<const T&>() == std::declval<const T&>())>>
    : std::true_type
{
};
}  // namespace detail
}  // namespace ko

// Whether a walk visits a node holding v: v differs from a value-initialised V
// (non-null pointers, non-zero numbers, defined Values ...). Types may add an
// overload found by argument-dependent lookup (Value does).
template <typename V>
bool treeValueIsSet(const V& v)
{
  if constexpr (std::is_pointer_v<V> || ko::detail::IsUniquePtr<V>::value)
    return v != nullptr;
  else if constexpr (std::is_arithmetic_v<V> || std::is_enum_v<V>)
    return v != V{};
  else if constexpr (ko::detail::HasEquality<V>::value)
    return !(v == V{});
  else if constexpr (std::is_trivially_copyable_v<V> && std::is_default_constructible_v<V>)
  {
    static const V zero{};
    return std::memcmp(static_cast<const void*>(&v), static_cast<const void*>(&zero), sizeof(V)) !=
           0;
  }
  else
    return true;
}

template <typename V, typename Compare = std::less<Symbol>>
class Tree
{
 public:
  using Children = std::map<Symbol, Tree, Compare>;
  using value_type = V;

  Tree() : children(), value() {}
  explicit Tree(V v) : children(), value(std::move(v)) {}

  // Stores v at the node addressed by p, creating missing nodes (holding a
  // value-initialised V), and returns that node. An existing value is replaced.
  Tree& add(ko::Path p, V v)
  {
    Tree& node = findOrAddNode(p);
    node.value = std::move(v);
    return node;
  }

  // The node at p; missing nodes are created, the last one holding v. An
  // existing node keeps its value.
  Tree& findOrAddNode(ko::Path p, V v)
  {
    Tree* node = this;
    const int n = p.getSize();
    for (int i = 0; i < n; ++i)
    {
      auto it = node->children.find(p.symbolAt(i));
      if (it == node->children.end())
      {
        if (i == n - 1)
          it = node->children.emplace(p.symbolAt(i), Tree(std::move(v))).first;
        else
          it = node->children.emplace(p.symbolAt(i), Tree()).first;
      }
      node = &it->second;
    }
    return *node;
  }
  Tree& findOrAddNode(ko::Path p)
  {
    Tree* node = this;
    for (Symbol s : p)
    {
      auto it = node->children.find(s);
      if (it == node->children.end())
        it = node->children.emplace(s, Tree()).first;
      node = &it->second;
    }
    return *node;
  }

  // The value at p; a missing node is added first with a value-initialised V.
  V& operator[](ko::Path p) { return findOrAddNode(p).value; }

  // The node at p, or null. Never allocates.
  const Tree* getNode(ko::Path p) const
  {
    const Tree* node = this;
    for (Symbol s : p)
    {
      auto it = node->children.find(s);
      if (it == node->children.end())
        return nullptr;
      node = &it->second;
    }
    return node;
  }
  Tree* getNode(ko::Path p)
  {
    return const_cast<Tree*>(static_cast<const Tree*>(this)->getNode(p));
  }

  // The value at p, or null when the node is missing. Never allocates.
  const V* getValuePtr(ko::Path p) const
  {
    const Tree* node = getNode(p);
    return node ? &node->value : nullptr;
  }
  V* getValuePtr(ko::Path p)
  {
    Tree* node = getNode(p);
    return node ? &node->value : nullptr;
  }

  bool hasNode(ko::Path p) const { return getNode(p) != nullptr; }

  const V& getValue() const { return value; }
  V& getValue() { return value; }
  void setValue(V v) { value = std::move(v); }

  const Children& getChildren() const { return children; }
  Children& getChildren() { return children; }
  bool hasChildren() const { return !children.empty(); }

  // Removes every child and value-initialises the root's value.
  void clear()
  {
    children.clear();
    value = V();
  }

  // Depth-first, pre-order walk over the nodes whose value is set. The state
  // is two stacks: the trees entered (the root first) and a position among the
  // children of each.
  template <bool kConst>
  class Walker
  {
   public:
    using TreeType = std::conditional_t<kConst, const Tree, Tree>;
    using ChildIt =
        std::conditional_t<kConst, typename Children::const_iterator, typename Children::iterator>;
    using ValueRef = std::conditional_t<kConst, const V&, V&>;
    using ValuePtr = std::conditional_t<kConst, const V*, V*>;

    // Placed at the first node that the walk visits (or at the end).
    explicit Walker(TreeType* root)
    {
      trees_.reserve(ko::Path::kMaxSymbols + 1);
      positions_.reserve(ko::Path::kMaxSymbols + 1);
      if (!root)
        return;
      trees_.push_back(root);
      positions_.push_back(root->children.begin());
      if (!_atVisitedNode())
        advance();
    }

    // One step of the walk; false when the walk is over.
    bool next()
    {
      if (trees_.empty())
        return false;
      auto& pos = positions_.back();
      if (pos == trees_.back()->children.end())
      {
        if (trees_.size() == 1)
          return false;
        trees_.pop_back();
        positions_.pop_back();
        ++positions_.back();
        return true;
      }
      if (!pos->second.children.empty())
      {
        TreeType* child = &pos->second;
        trees_.push_back(child);
        positions_.push_back(child->children.begin());
        return true;
      }
      ++pos;
      return true;
    }

    // Steps until a visited node is reached or the walk is over; false at the end.
    bool advance()
    {
      while (next())
        if (_atVisitedNode())
          return true;
      return false;
    }
    Walker& operator++()
    {
      advance();
      return *this;
    }

    bool atEnd() const
    {
      return trees_.empty() ||
             (trees_.size() == 1 && positions_.back() == trees_.back()->children.end());
    }

    // The current node and its value (valid when not at the end).
    TreeType* getCurrentNode() const { return &positions_.back()->second; }
    ValueRef operator*() const { return positions_.back()->second.value; }
    ValuePtr operator->() const { return &positions_.back()->second.value; }
    Symbol getCurrentKey() const { return positions_.back()->first; }

    // The keys at the positions on the stack, outermost first.
    ko::Path getCurrentPath() const
    {
      ko::Path p;
      for (const auto& pos : positions_)
        p = ko::Path(p, ko::Path(pos->first));
      return p;
    }

    // Height of the stacks: a direct child of the root has depth 1.
    int getDepth() const { return int(trees_.size()); }

   private:
    bool _atVisitedNode() const
    {
      if (trees_.empty())
        return false;
      const auto& pos = positions_.back();
      if (pos == trees_.back()->children.end())
        return false;
      return treeValueIsSet(pos->second.value);
    }

    std::vector<TreeType*> trees_;
    std::vector<ChildIt> positions_;
  };

  using const_iterator = Walker<true>;
  using iterator = Walker<false>;

  Children children;
  V value;
};
