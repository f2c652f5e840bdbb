/*
 * Wraps std::vector and std::unordered_map in interfaces that count and index with int. The array
 * keeps its elements in one vector, which items() hands out directly, so a change made through it
 * or through the iterators is a change to the array. The map's reads differ on a missing key:
 * Lookup reports false, PLookup gives null and operator[] inserts a default value. The two string
 * classes just fix the element types.
 */
#pragma once

#include "platform/CString.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

// Thin MFC-named collections over the standard library. Indexes out of range
// are ignored by the setters and give a default value from the getters.
template <typename T>
class CArray
{
public:
    int GetSize() const { return static_cast<int>(m_items.size()); }
    int GetCount() const { return GetSize(); }
    bool IsEmpty() const { return m_items.empty(); }
    int GetUpperBound() const { return GetSize() - 1; }
    int Add(const T& item) { m_items.push_back(item); return GetSize() - 1; }
    int Add(T&& item) { m_items.push_back(std::move(item)); return GetSize() - 1; }
    T GetAt(int i) const { return i >= 0 && i < GetSize() ? m_items[i] : T(); }
    void SetAt(int i, const T& item) { if (i >= 0 && i < GetSize()) m_items[i] = item; }
    T& ElementAt(int i) { return m_items.at(static_cast<std::size_t>(i)); }
    // Unlike GetAt, a bad index throws std::out_of_range here; a negative one turns into a huge
    // size_t and fails the same check.
    T& operator[](int i) { return m_items.at(static_cast<std::size_t>(i)); }
    const T& operator[](int i) const { return m_items.at(static_cast<std::size_t>(i)); }
    // The index is clamped, not refused: with three items, 10 appends and -5 inserts at the front.
    void InsertAt(int i, const T& item)
    {
        i = std::clamp(i, 0, GetSize());
        m_items.insert(m_items.begin() + i, item);
    }
    void RemoveAt(int i, int count = 1)
    {
        if (i < 0 || i >= GetSize() || count <= 0)
            return;
        int end = std::min(GetSize(), i + count);
        m_items.erase(m_items.begin() + i, m_items.begin() + end);
    }
    void RemoveAll() { m_items.clear(); }
    void SetSize(int n) { m_items.resize(n > 0 ? static_cast<std::size_t>(n) : 0); }
    void Copy(const CArray& other) { m_items = other.m_items; }
    // Returns the index that the first appended item gets. When other is empty this is the old
    // size, where no item exists.
    int Append(const CArray& other)
    {
        int first = GetSize();
        m_items.insert(m_items.end(), other.m_items.begin(), other.m_items.end());
        return first;
    }

    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }
    std::vector<T>& items() { return m_items; }
    const std::vector<T>& items() const { return m_items; }

private:
    std::vector<T> m_items;
};

class CStringArray : public CArray<CString>
{
};

// Hash map with MFC's lookup names; iteration order is unspecified.
template <typename K, typename V>
class CMap
{
public:
    // On a miss, value keeps what the caller had in it.
    bool Lookup(const K& key, V& value) const
    {
        auto it = m_map.find(key);
        if (it == m_map.end())
            return false;
        value = it->second;
        return true;
    }
    // The pointer stays valid while other keys are added, but not once its own key is removed.
    const V* PLookup(const K& key) const
    {
        auto it = m_map.find(key);
        return it == m_map.end() ? nullptr : &it->second;
    }
    void SetAt(const K& key, const V& value) { m_map[key] = value; }
    V& operator[](const K& key) { return m_map[key]; }
    bool RemoveKey(const K& key) { return m_map.erase(key) != 0; }
    void RemoveAll() { m_map.clear(); }
    int GetCount() const { return static_cast<int>(m_map.size()); }
    int GetSize() const { return GetCount(); }
    bool IsEmpty() const { return m_map.empty(); }

    auto begin() { return m_map.begin(); }
    auto end() { return m_map.end(); }
    auto begin() const { return m_map.begin(); }
    auto end() const { return m_map.end(); }

private:
    std::unordered_map<K, V> m_map;
};

class CMapStringToString : public CMap<CString, CString>
{
};
