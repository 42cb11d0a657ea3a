/*
 * Keeps its items as unique_ptrs in a vector, so the list alone owns and destroys them, while
 * accessors hand out raw pointers that stay valid only while the item remains in the list. Every
 * indexed call checks its index before touching the vector, so a bad index throws EListError with
 * nothing changed. Copying is deleted; a copy of a list is built item by item by whoever needs
 * one.
 */
#pragma once

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Raised for any list access outside 0..Count-1; the list is left unchanged.
class EListError : public std::out_of_range
{
public:
    explicit EListError(int AIndex)
        : std::out_of_range("List index out of bounds (" + std::to_string(AIndex) + ")")
    {
    }
};

// An ordered list that owns its items: removing or clearing an item destroys it.
template <typename T>
class TOwningList
{
public:
    TOwningList() = default;
    TOwningList(const TOwningList &) = delete;
    TOwningList &operator=(const TOwningList &) = delete;
    virtual ~TOwningList() = default;

    int Count() const { return static_cast<int>(FItems.size()); }
    bool IsEmpty() const { return FItems.empty(); }

    // The pointer stays owned by the list and dangles once Delete, Clear or Extract removes that
    // item.
    T *Items(int AIndex) const
    {
        Check(AIndex);
        return FItems[static_cast<size_t>(AIndex)].get();
    }
    T *operator[](int AIndex) const { return Items(AIndex); }

    // Returns the new item's index.
    int Add(std::unique_ptr<T> AItem)
    {
        FItems.push_back(std::move(AItem));
        return Count() - 1;
    }

    // AIndex may be Count (append).
    void Insert(int AIndex, std::unique_ptr<T> AItem)
    {
        if (AIndex < 0 || AIndex > Count())
            throw EListError(AIndex);
        // Insert checks its own range because Count itself is allowed here, which Check would
        // refuse.
        FItems.insert(FItems.begin() + AIndex, std::move(AItem));
    }

    void Delete(int AIndex)
    {
        Check(AIndex);
        // Erasing the unique_ptr destroys the item; every later item moves down one index.
        FItems.erase(FItems.begin() + AIndex);
    }

    // Takes the item out of the list without destroying it.
    std::unique_ptr<T> Extract(int AIndex)
    {
        Check(AIndex);
        // The pointer is moved out first, so the erase that follows destroys only the emptied slot
        // and not the item.
        auto item = std::move(FItems[static_cast<size_t>(AIndex)]);
        FItems.erase(FItems.begin() + AIndex);
        return item;
    }

    void Exchange(int AIndex1, int AIndex2)
    {
        Check(AIndex1);
        Check(AIndex2);
        // Only the owning pointers swap places, so raw pointers held elsewhere still reach the
        // same items; equal indexes change nothing.
        std::swap(FItems[static_cast<size_t>(AIndex1)], FItems[static_cast<size_t>(AIndex2)]);
    }

    void Clear() { FItems.clear(); }

    int IndexOf(const T *AItem) const
    {
        // Matches by address, not by content; -1 when the item is not in this list.
        const auto it = std::find_if(FItems.begin(), FItems.end(),
                                     [AItem](const std::unique_ptr<T> &p) { return p.get() == AItem; });
        return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
    }

    // Iteration yields the owning pointers as const references, but the items they point to stay
    // mutable.
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    // Shared by Items, Delete, Extract and Exchange; the valid range is 0..Count-1.
    void Check(int AIndex) const
    {
        if (AIndex < 0 || AIndex >= Count())
            throw EListError(AIndex);
    }

    std::vector<std::unique_ptr<T>> FItems;
};
