# Read by ctest after the test programs' own lists (TEST_INCLUDE_FILES): the
# longest of the GoogleTest cases, with their seconds on a busy machine of two
# cores. ctest starts the costliest tests first, but a fresh build folder has
# no timings of earlier runs, so without these the long cases start wherever
# their program's list puts them, some near the end, and the other cores wait
# for them. Once ctest has timings of its own, those count instead; a name
# that is no longer a test is passed over.
set(orv_costs
  ExportLimits.EveryArchiveTheExportWritesTheImportTakesBackWhole 120
  PythonRunner.WhatAScriptMakesStaysInItsBoundAndEndsWithItsRun 80
  PythonRunner.WhatAScriptWritesToFilesStaysInItsBoundAndGoesWithIt 70
  Sandbox.StateHandOverIsBoundedInBreadth 30
  PythonRunner.AScriptThatKeepsTooMuchEndsWithTheMemoryMessageAndTheNextRunStarts 24
  ClaudeReader.InvalidBytesAndAHugeLineDoNotEndTheReading 22
  AlertDaemon.FiringsAreCountedAndAHungDeliveryCannotBlockTheHandOver 22
  Scenes/ItemSweep.EveryScenesShowsItsContentAndNoWidgetOrTextIsDeadCoveredOrCut/13 21
  ExtremeSizes.EveryStateAtEverySizeFramesFiniteWithoutHanging 19
  Alpaca.SinceStopsAtTwoHundredThousandBars 16
  Hostile.EveryShapeEndsAsAScriptError 16
  Scenes/ItemSweep.EveryScenesShowsItsContentAndNoWidgetOrTextIsDeadCoveredOrCut/14 16
  PointerClicks.EveryBottomTabOpensBesideEverySidebarWidget 15
  FrameOrder.AnIdleWindowAsksForNoFrameButATickingCountdownGetsItsSecond 13
  DemoOneHistory.ACoarseBarIsTheFoldOfTheFinerBars 13
  Http.BodiesAreCappedAt64MiB 12
  Http.ClassifiesEveryKindOfReply 12
  ChatStore.AStoredMessageOf30MBLoadsCutToWhatAMessageKeeps 12
  ScriptEngines.MemoryLimitEndsTheScriptAndALaterBarRuns 12
  ExportReader.ASectionOrScriptsBeyondWhatTheirLoadersTakeAreRefusedFromTheDirectory 11
  Scenes/ItemSweep.EveryScenesShowsItsContentAndNoWidgetOrTextIsDeadCoveredOrCut/1 11
  TransferSessions.HostileSendersEndInAClearFailureAndLeaveNoFile 11
  DemoSource.TheLivePriceMovesLittleAtATime 10
  ScriptEngines.AStateFullToTheLimitFailsCleanly 10)
while(orv_costs)
  list(POP_FRONT orv_costs name cost)
  set_tests_properties(${name} PROPERTIES COST ${cost})
endwhile()
