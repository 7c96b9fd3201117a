#include "classify/learner.h"
#include "message/cmessage.h"
#include "support/servicesbed.h"

#include <gtest/gtest.h>

namespace {

QByteArray text(const QByteArray &subject, const QByteArray &body)
{
    return "From: someone@example.org\r\nSubject: " + subject + "\r\n\r\n" + body + "\r\n";
}

QList<QByteArray> texts(int count, const QByteArray &words)
{
    QList<QByteArray> list;
    for (int n = 1; n <= count; ++n)
        list << text(words + ' ' + QByteArray::number(n), words);
    return list;
}

} // namespace

// The learner says nothing until it has learned twenty of each class, and then scores a
// message by what it learned.
TEST(Learner, IsReadyAtTwentyOfEachClassAndScoresByWhatItLearned)
{
    ServicesBed bed;
    LearnStore store(bed.dir.path(), bed.services);
    ASSERT_TRUE(store.open());
    Learner learner(store);
    ASSERT_TRUE(learner.learn(texts(20, "agenda meeting budget"), LearnedClass::Ham));
    ASSERT_TRUE(learner.learn(texts(19, "casino bonus winner"), LearnedClass::Spam));
    EXPECT_FALSE(learner.isReady());
    const std::optional<TrainResult> last
        = learner.learn({text("casino", "casino bonus winner tonight")}, LearnedClass::Spam);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->trained, 1);
    EXPECT_TRUE(learner.isReady());

    CMessage offer;
    offer.ParseMessage(text("bonus for you", "casino winner"));
    const LearnedScore score = learner.score(offer, Learner::cutoffsFor(SecurityLevel::Normal));
    EXPECT_EQ(score.band, LearnedBand::Spam);
    EXPECT_FALSE(score.strongest.isEmpty());

    // A snapshot scores as the store does, and learning lets it go.
    learner.holdSnapshot();
    const LearnedScore fromMemory
        = learner.score(offer, Learner::cutoffsFor(SecurityLevel::Normal));
    EXPECT_EQ(fromMemory.probability, score.probability);
    ASSERT_TRUE(learner.learn(texts(40, "bonus for you casino winner"), LearnedClass::Ham));
    EXPECT_LT(learner.score(offer, Learner::cutoffsFor(SecurityLevel::Normal)).probability,
              score.probability);
}

// A stricter level takes a lower probability for spam and a narrower band for ham.
TEST(Learner, CutoffsFollowTheSecurityLevel)
{
    for (std::size_t i = 1; i < std::size(allSecurityLevels); ++i) {
        const LearnedCutoffs stricter = Learner::cutoffsFor(allSecurityLevels[i - 1]);
        const LearnedCutoffs laxer = Learner::cutoffsFor(allSecurityLevels[i]);
        EXPECT_LT(stricter.spam, laxer.spam);
        EXPECT_LT(stricter.ham, laxer.ham);
        EXPECT_LT(laxer.ham, laxer.spam);
    }
}
