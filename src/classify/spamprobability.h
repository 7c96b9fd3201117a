#pragma once

#include "store/tokencounts.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

// The knobs of Robinson's estimate and of the choice of tokens.
struct LearnerParameters
{
    double strength = 1.0; // s: how much a rare token is pulled towards unknownProbability
    double unknownProbability = 0.5; // x: the estimate for a token never seen
    double minimumDeviation = 0.1; // tokens whose estimate lies closer to 0.5 are left out
    int maxTokens = 150; // the most extreme tokens used, at most
};

// Where a probability falls: at or below ham, at or above spam, or between them.
struct LearnedCutoffs
{
    double ham = 0.2;
    double spam = 0.9;
};

enum class LearnedBand { Ham, Unsure, Spam };

struct TokenEvidence
{
    QByteArray token;
    double probability = 0.5; // the token's own estimate f(w)
};

struct LearnedScore
{
    double probability = 0.5; // 1 is spam, 0 is ham; 0.5 when no token told anything
    LearnedBand band = LearnedBand::Unsure;
    int tokensUsed = 0;
    // Up to 12 of the tokens used, furthest from 0.5 first, equal ones by token.
    QList<TokenEvidence> strongest;
};

// Robinson's estimate f(w) = (s·x + n·p(w)) / (s + n) of a token with the given counts, where
// p(w) compares the token's share of the spam with its share of the ham, and n = spam + ham.
// A token never seen (or seen only where a total is zero) gives x.
double tokenProbability(TokenCounts counts, TokenCounts totals,
                        const LearnerParameters &parameters);

// The probability that a chi-square variable with degreesOfFreedom (even, at least 2)
// degrees of freedom exceeds chi2. Exact, summed in logarithms: stays in [0, 1] and does
// not underflow for thousands of degrees of freedom.
double chi2Q(double chi2, int degreesOfFreedom);

// Fisher's combining of the estimates of a message's tokens (each token counted once) into
// one probability, (1 + H - S) / 2 with H = chi2Q(-2 Σ ln f, 2n), S = chi2Q(-2 Σ ln(1-f), 2n)
// over the n tokens used. counts holds the counts of the tokens the store knows; a token
// missing from it, or with no count, was never seen and is left out whatever x is.
LearnedScore learnedScore(const QList<QByteArray> &tokens,
                          const QHash<QByteArray, TokenCounts> &counts, TokenCounts totals,
                          LearnedCutoffs cutoffs, const LearnerParameters &parameters = {});

LearnedBand learnedBand(double probability, LearnedCutoffs cutoffs);

// The score in plain words, for the evidence of a verdict:
// "0.998; strongest: 'mortgage' 0.99, 'unsubscribe' 0.97" (at most four tokens).
QString learnedEvidenceText(const LearnedScore &score);
