// Tables of cases: every row carries a `name`, which names its test and stands for the row in
// GoogleTest's messages (a row may hold megabytes of input). A suite declares its row types in
// namespace quillmark_test itself, outside its unnamed namespace, where argument-dependent lookup
// finds the PrintTo below.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <type_traits>

namespace quillmark_test {

template <typename Row>
concept NamedRow = std::is_same_v<decltype(Row::name), const char*>;

struct RowName {
    template <NamedRow Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& param) const
    {
        return param.param.name;
    }
};

template <NamedRow Row>
void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

}  // namespace quillmark_test
