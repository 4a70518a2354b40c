// The ordered, unsorted string list behind FileList, TitleList, LineBuffer and
// the dialog's list boxes. Repeated and empty entries are allowed; an entry
// number outside the list raises the list index error.
#pragma once

#include "platform/Errors.h"

#include <string>
#include <vector>

namespace platform {

class StringList {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    bool Empty() const { return items_.empty(); }

    const std::string& At(long long index) const
    {
        Check(index);
        return items_[static_cast<size_t>(index)];
    }
    void Set(long long index, std::string value)
    {
        Check(index);
        items_[static_cast<size_t>(index)] = std::move(value);
    }
    void Append(std::string value) { items_.push_back(std::move(value)); }
    void Insert(long long index, std::string value)
    {
        if (index < 0 || index > Count()) throw ListIndexError(index);
        items_.insert(items_.begin() + index, std::move(value));
    }
    void Delete(long long index)
    {
        Check(index);
        items_.erase(items_.begin() + index);
    }
    void Move(long long from, long long to)
    {
        std::string value = At(from);
        Delete(from);
        Insert(to, std::move(value));
    }
    void Clear() { items_.clear(); }
    void Reserve(size_t n) { items_.reserve(n); }

    const std::vector<std::string>& Items() const { return items_; }
    void Assign(std::vector<std::string> items) { items_ = std::move(items); }

    bool operator==(const StringList&) const = default;

private:
    void Check(long long index) const
    {
        if (index < 0 || index >= Count()) throw ListIndexError(index);
    }
    std::vector<std::string> items_;
};

} // namespace platform
