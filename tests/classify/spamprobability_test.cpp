#include "classify/spamprobability.h"
#include "support/qtprinters.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr LearnedCutoffs cutoffs {0.2, 0.9};

// Counts that give exactly the estimate f with strength 0, against equal totals of 100:
// p(w) = spam / (spam + ham).
TokenCounts countsFor(double f)
{
    const auto spam = qint64(std::lround(f * 100));
    return {spam, 100 - spam};
}

LearnerParameters unsmoothed()
{
    LearnerParameters p;
    p.strength = 0;
    return p;
}

} // namespace

TEST(TokenProbability, RobinsonEstimate)
{
    struct Case
    {
        const char *name;
        TokenCounts counts;
        TokenCounts totals;
        double strength;
        double expected;
    };
    const Case cases[] = {
        // p = 1, n = 3: (0.5 + 3) / 4.
        {"seen in spam only", {3, 0}, {4, 4}, 1.0, 0.875},
        // p = 0, n = 1: 0.5 / 2.
        {"seen in ham once", {0, 1}, {4, 4}, 1.0, 0.25},
        // 2/10 against 1/20: p = 0.2 / 0.25 = 0.8, n = 3: (0.5 + 2.4) / 4.
        {"shares, not counts, are compared", {2, 1}, {10, 20}, 1.0, 0.725},
        // n = 3 outweighs s = 1 less than n = 30 does: (0.5 + 30) / 31.
        {"more evidence moves further", {30, 0}, {40, 40}, 1.0, 30.5 / 31},
        {"without strength the estimate is p", {2, 1}, {10, 20}, 0.0, 0.8},
        {"never seen", {0, 0}, {10, 10}, 1.0, 0.5},
        {"nothing learned yet", {3, 2}, {0, 0}, 1.0, 0.5},
        // Only spam learned so far: p = 1, n = 1: (0.5 + 1) / 2.
        {"no ham learned yet", {1, 0}, {5, 0}, 1.0, 0.75},
        // 5 of 2 spam counts as all of them: p = 1, n = 5: (0.5 + 5) / 6.
        {"a count above its total", {5, 0}, {2, 10}, 1.0, 5.5 / 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LearnerParameters parameters;
        parameters.strength = c.strength;
        EXPECT_DOUBLE_EQ(tokenProbability(c.counts, c.totals, parameters), c.expected);
    }
}

TEST(Chi2Q, EvenDegreesOfFreedom)
{
    // For v = 2k: Q(x, v) = e^(-m) (1 + m + m^2/2! + ... + m^(k-1)/(k-1)!), m = x/2.
    struct Case
    {
        double chi2;
        int degrees;
        double expected;
    };
    const Case cases[] = {
        {0, 2, 1.0}, // nothing exceeds less than 0
        {2, 2, 0.36787944117144233}, // m = 1: e^-1
        {4, 4, 0.40600584970983811}, // m = 2: e^-2 (1 + 2) = 3 e^-2
        {6, 6, 0.42319008112684353}, // m = 3: e^-3 (1 + 3 + 9/2) = 8.5 e^-3
        {10, 4, 0.040427681994512805}, // m = 5: e^-5 (1 + 5) = 6 e^-5
        // m = 1000, k = 1000: P(Poisson(1000) <= 999), summed to 60 digits beforehand; e^-1000
        // alone underflows a double.
        {2000, 2000, 0.49579475581978449},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "chi2Q(" << c.chi2 << ", " << c.degrees << ")");
        EXPECT_NEAR(chi2Q(c.chi2, c.degrees), c.expected, 1e-12);
    }
    EXPECT_EQ(chi2Q(1e6, 2), 0.0);
    EXPECT_EQ(chi2Q(INFINITY, 300), 0.0);
    EXPECT_EQ(chi2Q(NAN, 4), 1.0);
}

TEST(LearnedScore, CombinesAHandWorkedExample)
{
    // Equal totals of 4, strength 1:
    //   cash     3 spam, 0 ham: f = 0.875
    //   meeting  0 spam, 1 ham: f = 0.25
    //   hello    1 spam, 1 ham: f = 0.5, within 0.1 of 0.5 and left out
    //   stranger never seen, left out
    // n = 2, so v = 4, and for v = 4 Q(-2 ln P, 4) = P (1 - ln P) with P the product:
    //   H = Q(-2 ln(0.875 * 0.25), 4) = 0.21875 (1 - ln 0.21875) = 0.551212
    //   S = Q(-2 ln(0.125 * 0.75), 4) = 0.09375 (1 - ln 0.09375) = 0.315668
    //   I = (1 + H - S) / 2 = 0.617772
    const QHash<QByteArray, TokenCounts> counts {
        {"cash", {3, 0}}, {"meeting", {0, 1}}, {"hello", {1, 1}}};
    const LearnedScore score
        = learnedScore({"cash", "hello", "meeting", "stranger"}, counts, {4, 4}, cutoffs);
    const double h = 0.21875 * (1 - std::log(0.21875));
    const double s = 0.09375 * (1 - std::log(0.09375));
    EXPECT_NEAR(score.probability, (1 + h - s) / 2, 1e-12);
    EXPECT_NEAR(score.probability, 0.617772, 1e-6);
    EXPECT_EQ(score.tokensUsed, 2);
    EXPECT_EQ(score.band, LearnedBand::Unsure);
}

TEST(LearnedScore, EdgeCases)
{
    QHash<QByteArray, TokenCounts> counts {{"even", {50, 50}},
                                           {"spammy", countsFor(0.99)},
                                           {"hammy", countsFor(0.01)},
                                           {"sure", {100, 0}},
                                           {"never", {0, 100}}};
    QList<QByteArray> many;
    for (int i = 0; i < 1000; ++i) {
        const QByteArray token = "t" + QByteArray::number(i);
        counts.insert(token, countsFor(0.02));
        many.append(token);
    }
    LearnerParameters allOfThem = unsmoothed();
    allOfThem.maxTokens = 1000;
    struct Case
    {
        const char *name;
        QList<QByteArray> tokens;
        TokenCounts totals;
        LearnerParameters parameters;
        double low;
        double high;
        int tokensUsed;
    };
    const Case cases[] = {
        {"no tokens", {}, {100, 100}, {}, 0.5, 0.5, 0},
        {"only unknown tokens", {"x", "y"}, {100, 100}, {}, 0.5, 0.5, 0},
        {"only tokens at 0.5", {"even"}, {100, 100}, {}, 0.5, 0.5, 0},
        {"nothing learned", {"spammy", "hammy"}, {0, 0}, {}, 0.5, 0.5, 0},
        {"equal evidence both ways",
         {"spammy", "hammy"},
         {100, 100},
         unsmoothed(),
         0.4999999,
         0.5000001,
         2},
        {"a duplicate counts once", {"spammy", "spammy"}, {100, 100}, unsmoothed(), 0.9, 1, 1},
        {"estimates of exactly 0 and 1",
         {"sure", "never", "spammy"},
         {100, 100},
         unsmoothed(),
         0,
         1,
         3},
        {"a thousand hammy tokens", many, {100, 100}, allOfThem, 0, 1e-9, 1000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const LearnedScore score = learnedScore(c.tokens, counts, c.totals, cutoffs, c.parameters);
        ASSERT_TRUE(std::isfinite(score.probability));
        EXPECT_GE(score.probability, c.low);
        EXPECT_LE(score.probability, c.high);
        EXPECT_EQ(score.tokensUsed, c.tokensUsed);
    }
}

TEST(LearnedScore, UsesTheMostExtremeTokensUpToTheLimit)
{
    const QHash<QByteArray, TokenCounts> counts {
        {"mild", countsFor(0.7)}, {"strong", countsFor(0.05)}, {"middling", countsFor(0.8)}};
    LearnerParameters parameters = unsmoothed();
    parameters.maxTokens = 1;
    const LearnedScore score
        = learnedScore({"mild", "strong", "middling"}, counts, {100, 100}, cutoffs, parameters);
    EXPECT_EQ(score.tokensUsed, 1);
    ASSERT_EQ(score.strongest.size(), 1);
    EXPECT_EQ(score.strongest.at(0).token, "strong");
    EXPECT_LT(score.probability, 0.2);
}

TEST(LearnedScore, StrongestTokensFurthestFirstTiesByToken)
{
    // Fourteen tokens "n".."a" in pairs equally far from 0.5, one each way: d/64 for d = 31
    // down to 25, exact in binary so that the pairs tie. The weakest pair falls out.
    QHash<QByteArray, TokenCounts> counts;
    QList<QByteArray> tokens;
    for (int i = 0; i < 14; ++i) {
        const QByteArray token(1, char('n' - i));
        const int d = 31 - i / 2;
        counts.insert(token, i % 2 ? TokenCounts {32 + d, 32 - d} : TokenCounts {32 - d, 32 + d});
        tokens.append(token);
    }
    const LearnedScore score = learnedScore(tokens, counts, {64, 64}, cutoffs, unsmoothed());
    QByteArray order;
    for (const TokenEvidence &e : score.strongest)
        order += e.token;
    EXPECT_EQ(order, "mnklijghefcd");
    ASSERT_EQ(score.strongest.size(), 12);
    EXPECT_EQ(score.strongest.at(0).probability, 63.0 / 64);
    EXPECT_EQ(score.strongest.at(1).probability, 1.0 / 64);
    EXPECT_EQ(score.tokensUsed, 14);
}

TEST(LearnedBand, Cutoffs)
{
    struct Case
    {
        double probability;
        LearnedBand expected;
    };
    const Case cases[] = {
        {0.0, LearnedBand::Ham},    {0.2, LearnedBand::Ham},       {0.2001, LearnedBand::Unsure},
        {0.5, LearnedBand::Unsure}, {0.8999, LearnedBand::Unsure}, {0.9, LearnedBand::Spam},
        {1.0, LearnedBand::Spam},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.probability);
        EXPECT_EQ(learnedBand(c.probability, cutoffs), c.expected);
    }
}

TEST(LearnedEvidenceText, ProbabilityAndUpToFourTokens)
{
    LearnedScore score;
    EXPECT_EQ(learnedEvidenceText(score), "0.500");
    score.probability = 0.99751;
    score.strongest = {{"mortgage", 0.991},
                       {"s:été", 0.03},
                       {"unsubscribe", 0.97},
                       {"url:example.com", 0.9},
                       {"fifth", 0.85}};
    EXPECT_EQ(learnedEvidenceText(score),
              QString::fromUtf8("0.998; strongest: 'mortgage' 0.99, 's:été' 0.03, "
                                "'unsubscribe' 0.97, 'url:example.com' 0.90"));
}
