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

namespace tree_detail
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
}  // namespace tree_detail

// Whether a walk visits a node holding v: v differs from a value-initialised V
// (non-null pointers, non-zero numbers, defined Values ...). Types may add an
// overload found by argument-dependent lookup (Value does).
template <typename V>
bool treeValueIsSet(const V& v)
{
  if constexpr (std::is_pointer_v<V> || tree_detail::IsUniquePtr<V>::value)
    return v != nullptr;
  else if constexpr (std::is_arithmetic_v<V> || std::is_enum_v<V>)
    return v != V{};
  else if constexpr (tree_detail::HasEquality<V>::value)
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
      mTrees.reserve(ko::Path::kMaxSymbols + 1);
      mPositions.reserve(ko::Path::kMaxSymbols + 1);
      if (!root)
        return;
      mTrees.push_back(root);
      mPositions.push_back(root->children.begin());
      if (!_atVisitedNode())
        advance();
    }

    // One step of the walk; false when the walk is over.
    bool next()
    {
      if (mTrees.empty())
        return false;
      auto& pos = mPositions.back();
      if (pos == mTrees.back()->children.end())
      {
        if (mTrees.size() == 1)
          return false;
        mTrees.pop_back();
        mPositions.pop_back();
        ++mPositions.back();
        return true;
      }
      if (!pos->second.children.empty())
      {
        TreeType* child = &pos->second;
        mTrees.push_back(child);
        mPositions.push_back(child->children.begin());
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
      return mTrees.empty() ||
             (mTrees.size() == 1 && mPositions.back() == mTrees.back()->children.end());
    }

    // The current node and its value (valid when not at the end).
    TreeType* getCurrentNode() const { return &mPositions.back()->second; }
    ValueRef operator*() const { return mPositions.back()->second.value; }
    ValuePtr operator->() const { return &mPositions.back()->second.value; }
    Symbol getCurrentKey() const { return mPositions.back()->first; }

    // The keys at the positions on the stack, outermost first.
    ko::Path getCurrentPath() const
    {
      ko::Path p;
      for (const auto& pos : mPositions)
        p = ko::Path(p, ko::Path(pos->first));
      return p;
    }

    // Height of the stacks: a direct child of the root has depth 1.
    int getDepth() const { return int(mTrees.size()); }

   private:
    bool _atVisitedNode() const
    {
      if (mTrees.empty())
        return false;
      const auto& pos = mPositions.back();
      if (pos == mTrees.back()->children.end())
        return false;
      return treeValueIsSet(pos->second.value);
    }

    std::vector<TreeType*> mTrees;
    std::vector<ChildIt> mPositions;
  };

  using const_iterator = Walker<true>;
  using iterator = Walker<false>;

  Children children;
  V value;
};
