#pragma once

#include <QtGlobal>

// How many learned spam and ham messages hold a token; for the totals, how many spam and ham
// messages were learned at all. The learner's store gives them and its scoring reads them.
struct TokenCounts
{
    qint64 spam = 0;
    qint64 ham = 0;
    friend bool operator==(const TokenCounts &, const TokenCounts &) = default;
};
