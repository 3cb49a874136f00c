// An optional value held once on the heap and shared between copies until one of them is written.
//
// The engine state is decoded again at every revision, and a list that changed in one record is a new array
// beside the old one until the old one goes: a record that carries its large optional parts inline costs
// their full size in every copy, although their contents are implicitly shared anyway. Held here, such a
// part costs one pointer per copy. It reads as a std::optional: copies are values (a write through the
// non-const access detaches the one written), equality is by value, and the reference count is atomic, so a
// copy may be read on one thread while another copy is written on another.
#pragma once

#include <QSharedData>
#include <QSharedDataPointer>

#include <optional>
#include <type_traits>
#include <utility>

namespace tavo {

template <class T> class SharedOptional {
public:
    using value_type = T;

    SharedOptional() noexcept = default;
    SharedOptional(std::nullopt_t) noexcept {}
    SharedOptional(const T &value) : d(new Node(std::in_place, value)) {}
    SharedOptional(T &&value) : d(new Node(std::in_place, std::move(value))) {}
    SharedOptional(const std::optional<T> &value) : d(value ? new Node(std::in_place, *value) : nullptr) {}
    SharedOptional(std::optional<T> &&value) : d(value ? new Node(std::in_place, std::move(*value)) : nullptr)
    {
    }

    // A moved-from one holds nothing (QSharedDataPointer's move leaves null behind).
    SharedOptional(const SharedOptional &) noexcept = default;
    SharedOptional(SharedOptional &&) noexcept = default;
    SharedOptional &operator=(const SharedOptional &) noexcept = default;
    SharedOptional &operator=(SharedOptional &&) noexcept = default;
    ~SharedOptional() = default;

    SharedOptional &operator=(std::nullopt_t) noexcept
    {
        d.reset();
        return *this;
    }
    SharedOptional &operator=(const T &value)
    {
        assign(value);
        return *this;
    }
    SharedOptional &operator=(T &&value)
    {
        assign(std::move(value));
        return *this;
    }

    bool has_value() const noexcept { return d.constData() != nullptr; }
    explicit operator bool() const noexcept { return has_value(); }

    // Reading never copies; a write through the non-const access first makes the value this holder's own.
    const T &operator*() const noexcept { return d.constData()->value; }
    T &operator*() { return d.data()->value; }
    const T *operator->() const noexcept { return &d.constData()->value; }
    T *operator->() { return &d.data()->value; }

    const T &value() const
    {
        if (!d)
            throw std::bad_optional_access();
        return d.constData()->value;
    }
    T &value()
    {
        if (!d)
            throw std::bad_optional_access();
        return d.data()->value;
    }

    template <class U> T value_or(U &&fallback) const
    {
        return d ? d.constData()->value : static_cast<T>(std::forward<U>(fallback));
    }

    void reset() noexcept { d.reset(); }

    template <class... Args> T &emplace(Args &&...args)
    {
        // Built before the old one goes, so the arguments may refer to it.
        d.reset(new Node(std::in_place, std::forward<Args>(args)...));
        return d.data()->value;
    }

    // Two holders that share one value are equal without comparing it.
    friend bool operator==(const SharedOptional &a, const SharedOptional &b)
    {
        if (a.d.constData() == b.d.constData())
            return true;
        if (!a.d || !b.d)
            return false;
        return a.d.constData()->value == b.d.constData()->value;
    }

private:
    struct Node : QSharedData {
        template <class... Args>
        explicit Node(std::in_place_t, Args &&...args) : value(std::forward<Args>(args)...)
        {
        }
        T value;
    };

    // A value this holder alone owns is assigned in place, as std::optional would, so that references taken
    // through the non-const access stay valid; a shared one is left to its other holders.
    template <class U> void assign(U &&value)
    {
        if (d && d.constData()->ref.loadRelaxed() == 1)
            d.data()->value = std::forward<U>(value);
        else
            d.reset(new Node(std::in_place, std::forward<U>(value)));
    }

    QSharedDataPointer<Node> d;
};

} // namespace tavo
