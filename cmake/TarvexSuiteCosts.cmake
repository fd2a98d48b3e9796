# The suites that run longest, with their seconds from a full run of the
# sanitizer build on a loaded machine. CTest starts the tests of highest
# COST first; after a run it keeps the times it measured
# (Testing/Temporary/CTestCostData.txt) and uses those instead. A fresh
# build folder has none: without these the longest suites could start last
# and leave one core running them alone at the end. Only the order matters,
# not the figures themselves.
set(TARVEX_SUITE_COSTS
  test_storage.Multipage=601
  test_pipeline.Load=536
  test_viewlib.ViewWindows=422
  test_app.RasterDisplaySecondHalf=345
  test_app.RasterDisplayFirstHalf=340
  test_pipeline.SaveSteps=320
  test_app.Display=304
  test_print.PrintRun=300
  test_rasterheaders.DocSystemTest=283
  test_x11.X11Desktop=276
  test_print.Fax=270
  test_pipeline.Save=262
  test_app.CmdbenchProcess=252
  test_pipeline.PrintFiles=221
  test_storage.Qmf=219
  test_rasterheaders.PcBitmapTest=204
  test_typebind.RegistrationSheet=195
  test_app.Opening=182
  test_print.PlotServer=165
  test_tools.Selection=160
  test_viewlib.ViewHostile=149
  test_app.DdeClientProcess=146
  test_rasterheaders.GenericG4Test=142
  test_pipeline.CcittFromTools=139
  test_automation.MaintenanceCommands=135
  test_app.MainJob=130
  test_pipeline.Cut=129
  test_elements.DrawLines=129
  test_automation.SaveCommands=129
  test_storage.SetFiles=125
  test_automation.PageInsert=124
  test_tools.RasterTools=122
  test_x11.X11ClipboardTest=116
  test_pipeline.PngFiles=116
  test_x11.X11Program=113
  test_typebind.TypeRegistration=111
  test_app.SetSaving=111
  test_viewlib.ViewOptions=109
  test_viewlib.ViewDialogs=109
  test_documents.PageMergeTest=109
  test_rasterheaders.ScannerTest=107
  test_import.ConverterRead=107
  test_import.DxfRead=106
  test_x11.X11MenuWalkEmpty=104
  test_automation.PageCommands=104
  test_x11.X11ButtonBox=103
  test_viewlib.ViewSaving=101
  test_x11.X11MenuWalkTiff=100
)
