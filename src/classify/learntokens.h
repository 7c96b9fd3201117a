#pragma once

#include <QByteArray>
#include <QList>

class CMessage;

// At most this many distinct tokens are taken from one message, the first ones found: the
// header tokens, then the subject, then the body.
constexpr qsizetype maxLearnTokens = 5000;

// The tokens the learner counts for a message, each once, sorted, as UTF-8 bytes:
// - "s:" + each token of the decoded subject (its words, and "s:url:..." for a link);
// - each word of the body text (HTML tags, comments, scripts and styles dropped, entities
//   decoded), lower-case, 3 to 40 characters, numbers of at most 4 digits; Chinese and
//   Japanese text as overlapping pairs of characters;
// - "url:" + each label and each domain of a link's host, down to its registrable domain
//   ("url:example.com", "url:example"; "url:ip" for a numeric host);
// - "from-domain:" + the domain of the Return-Path address, else of From, else of Sender;
// - "attachments:yes" or "attachments:no", and "attachment-ext:" + each attachment's type.
// Never throws; the time is linear in the size of the message.
QList<QByteArray> learnTokens(const CMessage &message);
