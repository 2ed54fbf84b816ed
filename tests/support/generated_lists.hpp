// Lists of generated values of a bounded length for RapidCheck properties.
// `rc::gen::resize` bounds a list's length by the size it sets, but every
// generator inside sees that size too (`inRange` scales its range with it),
// so that the elements would keep to their first values; here the elements
// are drawn at the full size again. The list shrinks as any list does, an
// element at a time.
#pragma once

#include <rapidcheck.h>

#include <vector>

namespace orv::test {

template <class T>
rc::Gen<std::vector<T>> gen_list(int most, rc::Gen<T> element) {
    return rc::gen::resize(most, rc::gen::container<std::vector<T>>(rc::gen::resize(100, std::move(element))));
}

}  // namespace orv::test
