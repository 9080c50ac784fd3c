/*
 * Tests the message-box service behind AfxMessageBox. CMessageServiceScope installs a service for
 * the length of a scope and then puts the earlier one back. CScriptedMessageService records every
 * request, answers from a queue of pushed answers first, then from a responder, and otherwise with
 * the default answer for the box's buttons.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/MessageService.h"

namespace {

TEST(ScriptedMessageService, RecordsAndAnswersFromAWorkerThread) {
    CScriptedMessageService script;
    // The scope makes the script the service that AfxMessageBox calls, including calls made from
    // the worker thread.
    CMessageServiceScope scope(&script);
    script.PushAnswer(IDNO);
    int first = 0, second = 0;
    std::thread worker([&] {
        first = AfxMessageBox("Удалить запись?", MB_YESNO | MB_ICONQUESTION);
        // The script's only pushed answer was used by the first call, so this OK box gets IDOK,
        // the default for MB_OK.
        second = AfxMessageBox("Ошибка", MB_OK, "LIBFOX");
    });
    // Waiting here, with a bound of 5000, until two requests are recorded means a hung worker
    // fails the test instead of blocking join.
    ASSERT_TRUE(script.WaitForCount(2, 5000));
    worker.join();
    EXPECT_EQ(first, IDNO);
    EXPECT_EQ(second, IDOK);
    auto r = script.Requests();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].text, "Удалить запись?");
    EXPECT_EQ(r[0].flags & MB_TYPEMASK, MB_YESNO);
    EXPECT_EQ(r[1].caption, "LIBFOX");
}

TEST(ScriptedMessageService, ResponderAnswersWhenTheScriptIsEmpty) {
    CScriptedMessageService script;
    CMessageServiceScope scope(&script);
    // The responder runs only once the queue of pushed answers is empty, and chooses its answer
    // from the request's text.
    script.SetResponder([](const MessageBoxRequest& r) { return r.text == "yes?" ? IDYES : IDCANCEL; });
    EXPECT_EQ(AfxMessageBox("yes?", MB_YESNO), IDYES);
    EXPECT_EQ(AfxMessageBox("other", MB_OKCANCEL), IDCANCEL);
}

TEST(MessageService, DefaultAnswersFollowTheDefaultButton) {
    EXPECT_EQ(DefaultAnswer(MB_OK), IDOK);
    EXPECT_EQ(DefaultAnswer(MB_YESNO), IDYES);
    // MB_DEFBUTTON2 makes the second button the default, which for Yes/No is No.
    EXPECT_EQ(DefaultAnswer(MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(DefaultAnswer(MB_YESNOCANCEL | MB_DEFBUTTON3), IDCANCEL);
    EXPECT_EQ(DefaultAnswer(MB_OKCANCEL | MB_ICONWARNING), IDOK);
}

TEST(MessageService, ScopeRestoresThePreviousService) {
    IMessageService* before = GetMessageService();
    {
        CScriptedMessageService script;
        CMessageServiceScope scope(&script);
        EXPECT_EQ(GetMessageService(), &script);
    }
    // Once the scope's destructor has run, the earlier service is installed again.
    EXPECT_EQ(GetMessageService(), before);
}

}  // namespace
