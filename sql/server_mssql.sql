-- Server tables of the day's upload, SQL Server (reached through FreeTDS).
-- One row per schedule order (yejung) or ticket (songjang) of a plant's day; the exchange
-- replaces a day by corporation, plant and date, hence the index.
-- Every name is the dbo one, tested and created alike, so running the script again under a login
-- whose default schema is not dbo finds the tables instead of making a second pair.

IF OBJECT_ID(N'dbo.yejung', N'U') IS NULL
CREATE TABLE "dbo"."yejung" (
  "date" date NOT NULL,
  "code" int,
  "법인코드" nvarchar(3) NOT NULL,
  "공장코드" nvarchar(3) NOT NULL,
  "scode" nvarchar(10),
  "saho" nvarchar(100),
  "hcode" nvarchar(10),
  "hyun" nvarchar(100),
  "매출코드" nvarchar(20),
  "매입코드" nvarchar(20),
  "여신금액" decimal(15,2),
  "여신잔액" decimal(15,2),
  "bcode" nvarchar(10),
  "bhap" nvarchar(40),
  "hon" int,
  "ye" decimal(9,2),
  "ch" decimal(9,2),
  "jan" decimal(9,2),
  "nuge" int,
  "danga" nvarchar(20),
  "mg" nvarchar(10),
  "honhwa" nvarchar(40),
  "slmp" decimal(9,2),
  "gno" nvarchar(5),
  "gol" nvarchar(40),
  "sno" nvarchar(5),
  "simen" nvarchar(40),
  "sc" decimal(9,2),
  "silc" decimal(9,2),
  "b_ch" decimal(9,2),
  "b_nuge" int,
  "f_time" int,
  "f_ch" decimal(9,2),
  "f_nuge" int,
  "prt" int,
  "sta_time" nvarchar(10),
  "spc_time" nvarchar(10),
  "jagup" nvarchar(40),
  "remk" nvarchar(200),
  "f_carno" nvarchar(10),
  "s_ger" nvarchar(100),
  "s_hyun" nvarchar(100),
  "s_tel" nvarchar(40),
  "h_tel" nvarchar(40),
  "fly" nvarchar(40),
  "slag" nvarchar(40),
  "chk" int,
  "chkman" nvarchar(40),
  "order_no" nvarchar(40),
  "d31_pri" decimal(15,2),
  "dc_pri" decimal(15,2)
);

IF NOT EXISTS (SELECT 1 FROM sys.indexes
               WHERE name = N'yejung_day' AND object_id = OBJECT_ID(N'dbo.yejung', N'U'))
CREATE INDEX "yejung_day" ON "dbo"."yejung" ("법인코드", "공장코드", "date");

IF OBJECT_ID(N'dbo.songjang', N'U') IS NULL
CREATE TABLE "dbo"."songjang" (
  "date" date NOT NULL,
  "cono" int,
  "code" int,
  "법인코드" nvarchar(3) NOT NULL,
  "공장코드" nvarchar(3) NOT NULL,
  "scode" nvarchar(10),
  "saho" nvarchar(100),
  "hcode" nvarchar(10),
  "hyun" nvarchar(100),
  "매입코드" nvarchar(20),
  "매출코드" nvarchar(20),
  "bcode" nvarchar(10),
  "bhap" nvarchar(40),
  "hon" int,
  "time" nvarchar(10),
  "cno" nvarchar(10),
  "name" nvarchar(40),
  "lube" decimal(9,2),
  "ye" decimal(9,2),
  "nuge2" decimal(9,2),
  "chek" int,
  "nuge1" int,
  "danga" nvarchar(20),
  "mg" nvarchar(10),
  "moltal" nvarchar(20),
  "mollube" decimal(9,2),
  "bno" nvarchar(5),
  "honhwa" nvarchar(40),
  "gol" nvarchar(40),
  "simen" nvarchar(40),
  "prt" int,
  "m_bcode" nvarchar(10),
  "m_bhap" nvarchar(40),
  "chek_cont" nvarchar(20),
  "f_carnol" nvarchar(10),
  "s_ger" nvarchar(100),
  "s_hyun" nvarchar(100),
  "s_tel" nvarchar(40),
  "h_tel" nvarchar(40),
  "fly" nvarchar(40),
  "slag" nvarchar(40),
  "chkman" nvarchar(40),
  "order_no" nvarchar(40),
  "remk" nvarchar(200)
);

IF NOT EXISTS (SELECT 1 FROM sys.indexes
               WHERE name = N'songjang_day' AND object_id = OBJECT_ID(N'dbo.songjang', N'U'))
CREATE INDEX "songjang_day" ON "dbo"."songjang" ("법인코드", "공장코드", "date");
