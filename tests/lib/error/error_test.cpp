#include "error/error.h"

#include <gtest/gtest.h>

using error::Error;

TEST(Error, EmptyIsSuccessAndWrappingSuccessStaysSuccess) {
  Error ok;
  EXPECT_FALSE(ok);
  EXPECT_FALSE(error::Wrap(ok, "failed to open x"));
  EXPECT_EQ(ok.Text(), "");
}

TEST(Error, WrapChainsTextsAndInnermostStripsThem) {
  Error base = Error::New("open C:\\x: Access is denied.");
  Error e = error::Wrap(error::Wrap(base, "failed to create x"), "failed to install");
  EXPECT_EQ(e.Text(), "failed to install: failed to create x: open C:\\x: Access is denied.");
  EXPECT_EQ(e.Message(), "failed to install");
  EXPECT_EQ(error::Innermost(e).Text(), base.Text());
  EXPECT_EQ(error::Innermost(base).Text(), base.Text());
}

TEST(Error, KindedErrorStopsStrippingAndKeepsItsCause) {
  constexpr error::Kind kCritical = 7;
  Error cause = error::Wrap(Error::New("file does not exist"), "failed to open /assets/x");
  Error kinded = Error::Kinded(kCritical, cause.Text(), cause, "detail");
  Error e = error::Wrap(kinded, "outer");
  Error found = error::Innermost(e);
  EXPECT_EQ(found.kind(), kCritical);
  EXPECT_EQ(found.Text(), "failed to open /assets/x: file does not exist");
  EXPECT_EQ(found.Detail(), "detail");
  EXPECT_EQ(found.Cause().Text(), cause.Text());
  EXPECT_EQ(error::Find(e, kCritical).Detail(), "detail");
  EXPECT_FALSE(error::Find(cause, kCritical));
}
