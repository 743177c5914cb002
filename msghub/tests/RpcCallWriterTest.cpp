// The call text written without a JSON document is the very text Qt's writer
// makes of the call object: whatever the function name, numbers and text.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <climits>
#include <ostream>

#include "RpcCallWriter.h"

namespace {

// what labels the case in output and in the test name. p0 and p1 become the call's "0" and "1"
// values.
struct CallCase {
    const char* what;
    QString function;
    int p0;
    QString p1;
};

// gtest prints this label instead of dumping the struct's bytes.
void PrintTo(const CallCase& c, std::ostream* out) {
    *out << c.what;
}

class RpcCallWriterCases : public ::testing::TestWithParam<CallCase> {};

TEST_P(RpcCallWriterCases, WritesWhatQtWrites) {
    const CallCase& c = GetParam();
    QJsonObject one{{"function", c.function}, {"0", c.p0}};
    QByteArray written;
    RpcCallWriter::write(&written, c.function, c.p0);
    // Compared byte for byte with QJsonDocument's default indented output of the same object.
    EXPECT_EQ(written, QJsonDocument(one).toJson());

    // The two-parameter form also carries "paramSize": 2 beside the two values.
    QJsonObject two{{"function", c.function}, {"paramSize", 2}, {"0", c.p0}, {"1", c.p1}};
    // The buffer's earlier text is replaced, not added to.
    RpcCallWriter::write(&written, c.function, c.p0, c.p1);
    EXPECT_EQ(written, QJsonDocument(two).toJson());
}

// A lone high and a lone low UTF-16 surrogate. They make text that is not valid UTF-16, so the
// writer is checked against Qt on malformed strings as well.
const QChar kLoneHigh(ushort(0xd83d));
const QChar kLoneLow(ushort(0xde00));

INSTANTIATE_TEST_SUITE_P(
    Calls, RpcCallWriterCases,
    ::testing::Values(CallCase{"plain", "MiroIMRequest", 0, ""},
                      CallCase{"the event", "OnMiroIMMsg", 7, R"({"msg_id_":"a","rescode_":200})"},
                      CallCase{"largest", "F", INT_MAX, "x"},
                      CallCase{"smallest", "F", INT_MIN, "x"}, CallCase{"negative", "F", -1, "x"},
                      CallCase{"escapes", "a\"b\\c", 12,
                               QString::fromUtf8("\b\f\n\r\t\x01\x1f\x7f/ @VEKPC")},
                      CallCase{"not ASCII", QString::fromUtf8("函数"), 3,
                               QString::fromUtf8("中文 é \xf0\x9f\x98\x80 \xe2\x80\xa8")},
                      CallCase{"lone surrogates", QString(kLoneHigh) + "x", 4,
                               QString(kLoneLow) + "y" + QString(kLoneHigh)},
                      CallCase{"empty", "", 0, ""}),
    [](const ::testing::TestParamInfo<CallCase>& info) {
        // Test names allow only letters, digits and underscores, so spaces become underscores:
        // "not ASCII" becomes "not_ASCII".
        QString name = QString::fromLatin1(info.param.what);
        name.replace(' ', '_');
        return name.toStdString();
    });

}  // namespace
