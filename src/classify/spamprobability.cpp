#include "spamprobability.h"

#include "platform/showntext.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

// Gary Robinson's estimate of a token's spam probability and his use of Fisher's method to
// combine the estimates: a message is judged by how unlikely its tokens' estimates would be
// if they were random, once towards spam and once towards ham.

namespace {

constexpr qsizetype strongestShown = 12;
constexpr qsizetype evidenceTokens = 4;
// An estimate of exactly 0 or 1 (possible only with strength 0) would make a logarithm
// infinite; this keeps one such token from deciding alone.
constexpr double extremeEstimate = 1e-12;

// The estimate of a token, or nothing when nothing is known of it.
std::optional<double> knownProbability(TokenCounts counts, TokenCounts totals,
                                       const LearnerParameters &parameters)
{
    const qint64 spam = std::max<qint64>(counts.spam, 0);
    const qint64 ham = std::max<qint64>(counts.ham, 0);
    // A count above its total (the store part-way through forgetting a message) is at most
    // every message.
    const double spamShare = totals.spam > 0 ? std::min(1.0, double(spam) / totals.spam) : 0.0;
    const double hamShare = totals.ham > 0 ? std::min(1.0, double(ham) / totals.ham) : 0.0;
    if (spamShare + hamShare <= 0)
        return std::nullopt;
    const double p = spamShare / (spamShare + hamShare);
    const double n = double(spam + ham);
    const double s = std::max(parameters.strength, 0.0);
    return (s * parameters.unknownProbability + n * p) / (s + n);
}

double distanceFromEven(double probability)
{
    return std::abs(probability - 0.5);
}

} // namespace

double tokenProbability(TokenCounts counts, TokenCounts totals, const LearnerParameters &parameters)
{
    return knownProbability(counts, totals, parameters).value_or(parameters.unknownProbability);
}

double chi2Q(double chi2, int degreesOfFreedom)
{
    Q_ASSERT(degreesOfFreedom >= 2 && degreesOfFreedom % 2 == 0);
    if (std::isnan(chi2) || chi2 <= 0)
        return 1.0;
    if (std::isinf(chi2))
        return 0.0;
    // For even v the tail is exp(-m) Σ m^i / i! over i < v/2, with m = chi2 / 2. exp(-m)
    // underflows long before the sum does, so the terms are kept as logarithms and summed
    // relative to the largest one seen so far.
    const int terms = std::max(degreesOfFreedom / 2, 1);
    const double m = chi2 / 2;
    const double logM = std::log(m);
    double logTerm = -m;
    double largest = logTerm;
    double sum = 1.0; // in units of exp(largest)
    for (int i = 1; i < terms; ++i) {
        logTerm += logM - std::log(double(i));
        if (logTerm > largest) {
            sum = sum * std::exp(largest - logTerm) + 1.0;
            largest = logTerm;
        } else {
            sum += std::exp(logTerm - largest);
        }
    }
    return std::clamp(std::exp(largest + std::log(sum)), 0.0, 1.0);
}

LearnedBand learnedBand(double probability, LearnedCutoffs cutoffs)
{
    if (probability >= cutoffs.spam)
        return LearnedBand::Spam;
    if (probability <= cutoffs.ham)
        return LearnedBand::Ham;
    return LearnedBand::Unsure;
}

LearnedScore learnedScore(const QList<QByteArray> &tokens,
                          const QHash<QByteArray, TokenCounts> &counts, TokenCounts totals,
                          LearnedCutoffs cutoffs, const LearnerParameters &parameters)
{
    QList<QByteArray> distinct = tokens;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());

    QList<TokenEvidence> used;
    for (const QByteArray &token : std::as_const(distinct)) {
        const auto found = counts.constFind(token);
        if (found == counts.cend())
            continue;
        const std::optional<double> f = knownProbability(*found, totals, parameters);
        if (f && distanceFromEven(*f) >= parameters.minimumDeviation)
            used.append({token, *f});
    }
    // The most extreme tokens tell the most; equal ones go by token so that the same
    // message always gives the same score.
    std::sort(used.begin(), used.end(), [](const TokenEvidence &a, const TokenEvidence &b) {
        const double da = distanceFromEven(a.probability);
        const double db = distanceFromEven(b.probability);
        return da != db ? da > db : a.token < b.token;
    });
    if (used.size() > std::max(parameters.maxTokens, 0))
        used.resize(std::max(parameters.maxTokens, 0));

    LearnedScore score;
    score.tokensUsed = int(used.size());
    score.strongest = used.first(std::min(used.size(), strongestShown));
    if (!used.isEmpty()) {
        double logSpamward = 0; // Σ ln f: near 0 when every token looks like spam
        double logHamward = 0; // Σ ln (1 - f)
        for (const TokenEvidence &e : std::as_const(used)) {
            const double f = std::clamp(e.probability, extremeEstimate, 1 - extremeEstimate);
            logSpamward += std::log(f);
            logHamward += std::log(1 - f);
        }
        const int degrees = 2 * score.tokensUsed;
        const double h = chi2Q(-2 * logSpamward, degrees);
        const double s = chi2Q(-2 * logHamward, degrees);
        score.probability = std::clamp((1 + h - s) / 2, 0.0, 1.0);
    }
    score.band = learnedBand(score.probability, cutoffs);
    return score;
}

QString learnedEvidenceText(const LearnedScore &score)
{
    QString text = QString::number(score.probability, 'f', 3);
    if (score.strongest.isEmpty())
        return text;
    QStringList shown;
    for (qsizetype i = 0; i < std::min(score.strongest.size(), evidenceTokens); ++i) {
        const TokenEvidence &e = score.strongest.at(i);
        shown.append(QStringLiteral("'%1' %2").arg(shownText(e.token),
                                                   QString::number(e.probability, 'f', 2)));
    }
    return text + QStringLiteral("; strongest: ") + shown.join(QStringLiteral(", "));
}
