-- The shared online database. Every text column is latin1 (the game's code page,
-- CP1252 under MariaDB's name) with binary collation, so comparisons are byte for
-- byte like the client's own. Sizes are the game's: identifier 94, nickname 14,
-- table descriptor 1023, game record (Base64) 4000; strict mode refuses longer
-- values instead of cutting them.
SET NAMES latin1;
SET SESSION sql_mode = 'STRICT_ALL_TABLES,NO_ZERO_DATE,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION';

-- One row per player; score sits at position 5 (the ranking reads it by index).
CREATE TABLE players (
  id     VARCHAR(94) NOT NULL,
  name   VARCHAR(14) NOT NULL DEFAULT '',
  extra2 INT NOT NULL DEFAULT 0,
  extra3 INT NOT NULL DEFAULT 0,
  extra4 INT NOT NULL DEFAULT 0,
  score  INT NOT NULL DEFAULT 0,
  level  INT NOT NULL DEFAULT 0,
  played INT NOT NULL DEFAULT 0,
  time   DOUBLE NOT NULL DEFAULT 0,
  mac    VARCHAR(32) NOT NULL DEFAULT '',
  PRIMARY KEY (id),
  KEY by_score (score)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_bin;

-- Global counters: one row.
CREATE TABLE stats (
  started INT NOT NULL DEFAULT 0,
  played  INT NOT NULL DEFAULT 0,
  avtime  INT NOT NULL DEFAULT 0
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_bin;
INSERT INTO stats VALUES (0, 0, 0);

-- Daily counters, one row per day ("%02d-%02d-%04d": day, month, year).
CREATE TABLE date (
  today         VARCHAR(10) NOT NULL,
  solostarted   INT NOT NULL DEFAULT 0,
  reseaustarted INT NOT NULL DEFAULT 0,
  soloplayed    INT NOT NULL DEFAULT 0,
  reseauplayed  INT NOT NULL DEFAULT 0,
  win           INT NOT NULL DEFAULT 0,
  linux         INT NOT NULL DEFAULT 0,
  android       INT NOT NULL DEFAULT 0,
  ios           INT NOT NULL DEFAULT 0,
  mac           INT NOT NULL DEFAULT 0,
  Adblock       INT NOT NULL DEFAULT 0,
  PRIMARY KEY (today)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_bin;

-- The day rows (today and the next year) come from scripts/online-servers.sh;
-- the program never creates one.

-- The player count shown when the server's own count gives nothing.
CREATE TABLE connexions (
  connected VARCHAR(1022) NOT NULL DEFAULT ''
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_bin;
INSERT INTO connexions VALUES ('0');

-- Latest version of the program, and the server's version value.
CREATE TABLE version (
  latest INT NOT NULL DEFAULT 0,
  server INT NOT NULL DEFAULT 0
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_bin;
INSERT INTO version VALUES (262, 262);

-- Links the program fetches at start; empty tables leave its built-in ones.
CREATE TABLE website     (link VARCHAR(1022) NOT NULL) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_bin;
CREATE TABLE androidsite (link VARCHAR(1022) NOT NULL) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_bin;
CREATE TABLE itunessite  (link VARCHAR(1022) NOT NULL) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_bin;
CREATE TABLE paypal      (link VARCHAR(1022) NOT NULL) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_bin;

-- The server's date as year-month-day.
CREATE VIEW Today AS SELECT DATE_FORMAT(CURDATE(), '%Y-%m-%d') AS today;

-- Open tables of the lobby, keyed by the creator's identifier.
CREATE TABLE lobby (
  waiting     VARCHAR(1023) NOT NULL,
  identifier0 VARCHAR(94) NOT NULL,
  identifier1 VARCHAR(94) NOT NULL DEFAULT 'free',
  identifier2 VARCHAR(94) NOT NULL DEFAULT 'free',
  identifier3 VARCHAR(94) NOT NULL DEFAULT 'free',
  time0       VARCHAR(32) NOT NULL DEFAULT '0',
  time1       VARCHAR(32) NOT NULL DEFAULT '0',
  time2       VARCHAR(32) NOT NULL DEFAULT '0',
  time3       VARCHAR(32) NOT NULL DEFAULT '0',
  ready0      VARCHAR(11) NOT NULL DEFAULT '0',
  ready1      VARCHAR(11) NOT NULL DEFAULT '0',
  ready2      VARCHAR(11) NOT NULL DEFAULT '0',
  ready3      VARCHAR(11) NOT NULL DEFAULT '0',
  PRIMARY KEY (identifier0)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_bin;

-- Running online games, keyed by the creator's identifier.
CREATE TABLE game (
  playing    VARCHAR(1023) NOT NULL,
  identifier VARCHAR(94) NOT NULL,
  data       VARCHAR(4000) NOT NULL,
  time0      VARCHAR(32) NOT NULL DEFAULT '0',
  time1      VARCHAR(32) NOT NULL DEFAULT '0',
  time2      VARCHAR(32) NOT NULL DEFAULT '0',
  time3      VARCHAR(32) NOT NULL DEFAULT '0',
  -- Raised by every write of data: a write names the seq it started from, a
  -- read keeps data and seq together, so no client goes back to an older record.
  seq        BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (identifier)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_bin;

-- Indexes of the game's lookups beyond the keys: the synchronisation's 0.4-s
-- read and its heartbeat find a game by its descriptor. Each statement stands
-- on one line and may run again: scripts/online-servers.sh runs them at every
-- start, so that a database made before one gets it.
CREATE INDEX IF NOT EXISTS by_playing ON game (playing);
