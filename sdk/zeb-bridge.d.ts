// The editor page's view of the zeb-desktop bridge: window.__bridge, its injected values and a typed
// call for every web object function. Generated from sdk/bridge.json and sdk/objects/*.json by
// tools/sdk/generate-sdk.py (`make sdk`); do not edit.
//
// Use it from a page script with: /// <reference path="zeb-bridge.d.ts" />

declare namespace ZebBridge {
  /** The GeneralError codes as the page receives them. */
  const enum GeneralError {
    noError = 0,
    defaultError = 1,
    unknown = 5,
    inputMissing = 10,
    inputInvalid = 12,
    versionMismatch = 20,
    fileNotFound = 100,
    fileExists = 101,
    io = 110,
    pictureNotExists = 200,
    pictureAuthorizationNotDetermined = 201,
    pictureAuthorizationRestricted = 202,
    pictureAuthorizationDenied = 203,
    pictureChanged = 210,
    pictureScalingFailed = 220,
    pictureAlreadyReserved = 230,
    pictureReservationError = 231,
    httpConnectionFailure = 300,
    httpCancelled = 301,
    httpStatusError = 305,
  }
  type GeneralErrorCode = 0 | 1 | 5 | 10 | 12 | 20 | 100 | 101 | 110 | 200 | 201 | 202 | 203 | 210 | 220 | 230 | 231 | 300 | 301 | 305;
  /** The FileStorageError codes as the page receives them. */
  const enum FileStorageError {
    noError = 0,
    defaultError = 1,
    unknownError = 5,
    inputMissing = 10,
    inputInvalid = 11,
    versionMismatch = 20,
    fileNotFound = 100,
    fileExists = 101,
    fileIO = 110,
  }
  type FileStorageErrorCode = 0 | 1 | 5 | 10 | 11 | 20 | 100 | 101 | 110;
  /** Any failure code a call can answer. */
  type ErrorCode = GeneralErrorCode | FileStorageErrorCode;

  /** The notifications the page can observe with notifications.registerCallback. */
  type NotificationName =
    | "ZEQWebViewDidCompleteInitialization"
    | "ZEConnectionTypeDidChange"
    | "ZEMenuUpdateClicked"
    | "ZEPrintNotification"
    | "ZEIncrementalUpdateManagerDidChangeNotification"
    | "ZEImageLibraryRootItemsDidChange"
    | "kNetworkReachabilityChangedNotification"
    | "C0002";

  /** The editor's layered file storage, downloads and uploads with progress, and the open panel. */
  namespace file {
    /** A path in the editor's layered storage, such as "images/logo.png". */
    type UriParams = string;
    type UriAnswer = string;
    type UriMessage = void;
    type UriCode = 11 | 100;
    /** A path in the editor's layered storage, such as "images/logo.png". */
    type ListFilesParams = string;
    type ListFilesAnswer = Array<string>;
    type ListFilesMessage = void;
    type ListFilesCode = 11 | 100 | 110;
    /** A path in the editor's layered storage, such as "images/logo.png". */
    type ListDirsParams = string;
    type ListDirsAnswer = Array<string>;
    type ListDirsMessage = void;
    type ListDirsCode = 11 | 100 | 110;
    /** A path in the editor's layered storage, such as "images/logo.png". */
    type IsFileParams = string;
    type IsFileAnswer = boolean;
    type IsFileMessage = void;
    type IsFileCode = 11 | 100;
    /** A path in the editor's layered storage, such as "images/logo.png". */
    type IsDirParams = string;
    type IsDirAnswer = boolean;
    type IsDirMessage = void;
    type IsDirCode = 11 | 100;
    /** A path in the editor's layered storage, such as "images/logo.png". */
    type RemoveParams = string;
    type RemoveAnswer = true;
    type RemoveMessage = void;
    type RemoveCode = 11 | 100 | 110;
    /** A path in the editor's layered storage, such as "images/logo.png". */
    type ReadTextParams = string;
    type ReadTextAnswer = string;
    type ReadTextMessage = void;
    type ReadTextCode = 11 | 12 | 100;
    type WriteTextParams = {
      /** The file's contents. */
      text: string;
      /** A path in the editor's layered storage, such as "images/logo.png". */
      path: string;
      /** true for the protected layer, which updates never touch. */
      protected: boolean;
    };
    type WriteTextAnswer = true;
    type WriteTextMessage = void;
    type WriteTextCode = 11 | 12 | 110;
    type DownloadFileParams = {
      /** The absolute address to download. */
      url: string;
      /** A path in the editor's layered storage, such as "images/logo.png". */
      path: string;
      /** true for the protected layer. */
      protected: boolean;
    };
    /** true at once when the download starts, and true again once the file is stored. */
    type DownloadFileAnswer = true;
    /** The fraction downloaded, from 0 to 1. */
    type DownloadFileMessage = number;
    type DownloadFileCode = 11 | 12 | 110 | 300 | 301 | 305;
    type UploadFileParams = {
      /** The absolute address to upload to (a proxy address is turned back into its remote one). */
      url: string;
      /** The file's absolute path or its local-file route address. */
      path: string;
      /** Form fields (text values) sent with the file. */
      parameters: { [key: string]: string };
    };
    type UploadFileAnswer = true;
    type UploadFileMessage = {
      bytes_uploaded: number;
      total_bytes: number;
    };
    type UploadFileCode = 12 | 100 | 110 | 300 | 301 | 305;
    type CancelTransferParams = {
      /** The address the uploads go to. */
      url: string;
    };
    type CancelTransferAnswer = true;
    type CancelTransferMessage = void;
    type CancelTransferCode = 12;
    type GetLocalBaseURLParams = void;
    type GetLocalBaseURLAnswer = string;
    type GetLocalBaseURLMessage = void;
    type GetLocalBaseURLCode = never;
    /** The file's absolute path. */
    type ReadBinaryParams = string;
    type ReadBinaryAnswer = string;
    type ReadBinaryMessage = void;
    type ReadBinaryCode = 12 | 110;
    type OpenFilePanelParams = {
      /** File extensions or type names the panel offers; empty for any file. */
      types: Array<string>;
      /** Whether several files may be chosen. */
      multiple: boolean;
    };
    type OpenFilePanelAnswer = Array<{
      path: string;
      name: string;
      size: number;
      /** The MIME type. */
      type: string;
      /** Milliseconds since 1970. */
      lastModified: number;
    }>;
    type OpenFilePanelMessage = void;
    type OpenFilePanelCode = 0 | 12;
  }
  /** Logging, notifications, the progress panel, close handling and facts about the container. */
  namespace general {
    /** The text to log. */
    type LogParams = string;
    type LogAnswer = void;
    type LogMessage = void;
    type LogCode = 12;
    /** The text to log. */
    type LogErrorParams = string;
    type LogErrorAnswer = void;
    type LogErrorMessage = void;
    type LogErrorCode = 12;
    type ShowNotificationParams = {
      /** The text shown; for a badge, the badge text (a number shows as a count). */
      message: string;
      /** Seconds a toast stays visible. */
      duration: number;
      /** Where the notification appears. */
      type: "toast" | "banner" | "badge";
    };
    type ShowNotificationAnswer = void;
    type ShowNotificationMessage = void;
    type ShowNotificationCode = 12;
    /** The address to open. */
    type OpenInSystemBrowserParams = string;
    type OpenInSystemBrowserAnswer = void;
    type OpenInSystemBrowserMessage = void;
    type OpenInSystemBrowserCode = 12;
    type UpdateApplicationParams = void;
    type UpdateApplicationAnswer = void;
    type UpdateApplicationMessage = void;
    type UpdateApplicationCode = never;
    type RemoveCookieParams = {
      /** The address the cookie belongs to. */
      url: string;
      /** The cookie's name. */
      name: string;
    };
    type RemoveCookieAnswer = void;
    type RemoveCookieMessage = void;
    type RemoveCookieCode = 12;
    type IsInDebugModeParams = void;
    type IsInDebugModeAnswer = boolean;
    type IsInDebugModeMessage = void;
    type IsInDebugModeCode = never;
    type IsOfflineDataDisabledParams = void;
    type IsOfflineDataDisabledAnswer = 0 | 1;
    type IsOfflineDataDisabledMessage = void;
    type IsOfflineDataDisabledCode = never;
    type WebViewDidInitParams = void;
    type WebViewDidInitAnswer = void;
    type WebViewDidInitMessage = void;
    type WebViewDidInitCode = never;
    type HideSplashscreenParams = void;
    type HideSplashscreenAnswer = void;
    type HideSplashscreenMessage = void;
    type HideSplashscreenCode = never;
    type CloseApplicationParams = void;
    type CloseApplicationAnswer = void;
    type CloseApplicationMessage = void;
    type CloseApplicationCode = never;
    type AddCloseRequestHandlerParams = void;
    /** The handler's id, for removeCloseRequestHandler. */
    type AddCloseRequestHandlerAnswer = number;
    /** A close request; the page decides and calls closeApplication to quit. */
    type AddCloseRequestHandlerMessage = undefined;
    type AddCloseRequestHandlerCode = never;
    /** The handler's id: the number addCloseRequestHandler answered, or its decimal text. */
    type RemoveCloseRequestHandlerParams = number | string;
    type RemoveCloseRequestHandlerAnswer = void;
    type RemoveCloseRequestHandlerMessage = void;
    type RemoveCloseRequestHandlerCode = 12;
    /** The orientation code (ignored). */
    type EnforceOrientationParams = number;
    type EnforceOrientationAnswer = void;
    type EnforceOrientationMessage = void;
    type EnforceOrientationCode = never;
    type OpenAppSettingsParams = void;
    type OpenAppSettingsAnswer = void;
    type OpenAppSettingsMessage = void;
    type OpenAppSettingsCode = never;
    /** The text shown in the panel. */
    type ShowModalParams = string;
    type ShowModalAnswer = void;
    type ShowModalMessage = void;
    type ShowModalCode = 12;
    type HideModalParams = void;
    type HideModalAnswer = void;
    type HideModalMessage = void;
    type HideModalCode = never;
    type GetAnalyticsEnabledParams = void;
    type GetAnalyticsEnabledAnswer = boolean;
    type GetAnalyticsEnabledMessage = void;
    type GetAnalyticsEnabledCode = never;
    type SetAnalyticsEnabledParams = boolean;
    type SetAnalyticsEnabledAnswer = void;
    type SetAnalyticsEnabledMessage = void;
    type SetAnalyticsEnabledCode = 12;
    type IsFirebaseAvailableParams = void;
    type IsFirebaseAvailableAnswer = boolean;
    type IsFirebaseAvailableMessage = void;
    type IsFirebaseAvailableCode = never;
    type OpenUserConsentParams = void;
    type OpenUserConsentAnswer = void;
    type OpenUserConsentMessage = void;
    type OpenUserConsentCode = never;
  }
  /** Lets the page observe the program's notifications by name and post its own. */
  namespace notifications {
    /** The notification's name; kNetworkReachabilityChangedNotification observes the network reachability. */
    type RegisterCallbackParams = string;
    /** The name of the posted notification, sent each time it is posted. */
    type RegisterCallbackAnswer = string;
    type RegisterCallbackMessage = void;
    type RegisterCallbackCode = 12;
    /** The notification's name. */
    type PostNotificationParams = string;
    type PostNotificationAnswer = void;
    type PostNotificationMessage = void;
    type PostNotificationCode = 12;
  }
  /** Screen orientation, which a desktop window does not have. */
  namespace orientation {
    /** The orientation to lock. */
    type LockParams = string;
    type LockAnswer = void;
    type LockMessage = void;
    type LockCode = 1 | 12;
    type UnlockParams = void;
    type UnlockAnswer = void;
    type UnlockMessage = void;
    type UnlockCode = never;
    type TypeParams = void;
    type TypeAnswer = string;
    type TypeMessage = void;
    type TypeCode = 1;
  }
  /** The user's picture folders and libraries: browsing, renditions with checksums, and copies retained per project. */
  namespace picture {
    type GetRootFoldersParams = void;
    type GetRootFoldersAnswer = Array<{
      type: "folder";
      /** folder identifier */
      id: string;
      /** shown name */
      name: string;
      /** address of the icon on the local-file route, or empty */
      icon: string;
      /** whether removeFolder applies (an added folder itself) */
      removable: "true" | "false";
    }>;
    type GetRootFoldersMessage = void;
    type GetRootFoldersCode = 110 | 201 | 203;
    /** folder identifier ("ZEFileSystemSourcePrefix+<bookmark>+<path>" or another source's) */
    type GetPictureCountParams = string;
    type GetPictureCountAnswer = number;
    type GetPictureCountMessage = void;
    type GetPictureCountCode = 12 | 110 | 200;
    /** folder identifier ("ZEFileSystemSourcePrefix+<bookmark>+<path>" or another source's) */
    type GetItemsParams = string;
    type GetItemsAnswer = {
      items: Array<{
        type: "folder";
        /** folder identifier */
        id: string;
        /** shown name */
        name: string;
        /** address of the icon on the local-file route, or empty */
        icon: string;
        /** whether removeFolder applies (an added folder itself) */
        removable: "true" | "false";
      } | {
        type: "picture";
        /** picture identifier */
        id: string;
        name: string;
        /** type of the renditions the page receives: "image/png" for a PNG picture (its renditions stay PNG when keepPng is asked), else "image/jpeg", for every source and for retained pictures */
        mimeType: string;
        /** bytes */
        filesize: number;
        /** width as shown (after EXIF orientation) */
        dimensionX: number;
        /** height as shown */
        dimensionY: number;
        /** capture date, milliseconds since 1970 */
        exifDate: number | null;
        /** always 1 */
        orientation: number;
        /** milliseconds since 1970 */
        lastModified: number | null;
      }>;
      flags: {
        isLast: "true" | "false";
        wasAborted: "true" | "false";
        /** 1-based number of the slice */
        sliceCount: number;
      };
    };
    type GetItemsMessage = void;
    type GetItemsCode = 12 | 110 | 200;
    type LoadImageParams = {
      /** picture identifier */
      imageID: string;
      /** keep PNG output for PNG pictures */
      keepPng: boolean;
      /** longer side in pixels, truncated to an integer; absent: unscaled */
      size?: number;
    };
    /** the rendition's address on the local-file route "_file" */
    type LoadImageAnswer = string;
    type LoadImageMessage = void;
    type LoadImageCode = 12 | 110 | 200;
    type LoadScaledImageParams = {
      /** picture identifier */
      imageID: string;
      /** keep PNG output for PNG pictures */
      keepPng: boolean;
      /** longer side in pixels, truncated to an integer; absent: unscaled */
      size?: number;
    };
    /** the rendition's address on the local-file route "_file" */
    type LoadScaledImageAnswer = string;
    type LoadScaledImageMessage = void;
    type LoadScaledImageCode = 12 | 110 | 200;
    type LoadScaledImageWithExtendedDataParams = {
      /** picture identifier */
      imageID: string;
      /** keep PNG output for PNG pictures */
      keepPng: boolean;
      /** longer side in pixels, truncated to an integer; absent: unscaled */
      size?: number;
    };
    type LoadScaledImageWithExtendedDataAnswer = {
      /** the rendition's address on the local-file route "_file" */
      url: string;
      /** Base64 of the MD5 digest of the rendition file */
      checksum: string;
      resizedWidth: number;
      resizedHeight: number;
      /** bytes */
      uploadSize: number;
    };
    type LoadScaledImageWithExtendedDataMessage = void;
    type LoadScaledImageWithExtendedDataCode = 12 | 110 | 200;
    type LoadUnscaledImageParams = {
      /** picture identifier */
      imageID: string;
      /** keep PNG output for PNG pictures */
      keepPng: boolean;
      /** longer side in pixels, truncated to an integer; absent: unscaled */
      size?: number;
    };
    /** the rendition's address on the local-file route "_file" */
    type LoadUnscaledImageAnswer = string;
    type LoadUnscaledImageMessage = void;
    type LoadUnscaledImageCode = 12 | 110 | 200;
    /** picture identifier */
    type CheckImageParams = string;
    type CheckImageAnswer = boolean;
    type CheckImageMessage = void;
    type CheckImageCode = 12 | 200;
    type ImportImageParams = {
      /** https address, or the ajax proxy's address of one */
      url: string;
      /** request headers, text values */
      headerFields: { [key: string]: unknown };
      /** retention context */
      context: string;
    };
    /** a picture */
    type ImportImageAnswer = {
      type: "picture";
      /** picture identifier */
      id: string;
      name: string;
      /** type of the renditions the page receives: "image/png" for a PNG picture (its renditions stay PNG when keepPng is asked), else "image/jpeg", for every source and for retained pictures */
      mimeType: string;
      /** bytes */
      filesize: number;
      /** width as shown (after EXIF orientation) */
      dimensionX: number;
      /** height as shown */
      dimensionY: number;
      /** capture date, milliseconds since 1970 */
      exifDate: number | null;
      /** always 1 */
      orientation: number;
      /** milliseconds since 1970 */
      lastModified: number | null;
    };
    type ImportImageMessage = void;
    type ImportImageCode = 12 | 110 | 300 | 305;
    type RetainImageParams = {
      /** picture identifier */
      imageID: string;
      /** retention context (one plain folder name) */
      context: string;
    };
    type RetainImageAnswer = boolean;
    type RetainImageMessage = void;
    type RetainImageCode = 12 | 200 | 231;
    type SetRetainedImagesParams = {
      imageIDs: Array<string>;
      /** retention context (one plain folder name) */
      context: string;
    };
    type SetRetainedImagesAnswer = boolean;
    type SetRetainedImagesMessage = {
      /** position (from 0) of the picture just retained */
      files_retained: number;
      /** number of pictures found */
      total_files: number;
    };
    type SetRetainedImagesCode = 12 | 231;
    type ReleaseImageParams = {
      /** picture identifier */
      imageID: string;
      /** retention context (one plain folder name) */
      context: string;
    };
    type ReleaseImageAnswer = boolean;
    type ReleaseImageMessage = void;
    type ReleaseImageCode = 12;
    type GetRetainedImageContextsParams = void;
    type GetRetainedImageContextsAnswer = Array<string>;
    type GetRetainedImageContextsMessage = void;
    type GetRetainedImageContextsCode = never;
    type GetRetainedImageInfoParams = {
      imageIDs: Array<string>;
      /** retention context (one plain folder name) */
      context: string;
    };
    type GetRetainedImageInfoAnswer = Array<{
      id: string;
      exists: boolean;
    }>;
    type GetRetainedImageInfoMessage = void;
    type GetRetainedImageInfoCode = 12;
    type PresentOpenPanelParams = void;
    type PresentOpenPanelAnswer = void;
    type PresentOpenPanelMessage = void;
    type PresentOpenPanelCode = never;
    /** folder identifier ("ZEFileSystemSourcePrefix+<bookmark>+<path>" or another source's) */
    type RemoveFolderParams = string;
    type RemoveFolderAnswer = void;
    type RemoveFolderMessage = void;
    type RemoveFolderCode = 12 | 110 | 200;
    /** folder identifier ("ZEFileSystemSourcePrefix+<bookmark>+<path>" or another source's) */
    type WatchFolderParams = string;
    type WatchFolderAnswer = void;
    /** a folder */
    type WatchFolderMessage = {
      type: "folder";
      /** folder identifier */
      id: string;
      /** shown name */
      name: string;
      /** address of the icon on the local-file route, or empty */
      icon: string;
      /** whether removeFolder applies (an added folder itself) */
      removable: "true" | "false";
    };
    type WatchFolderCode = 12 | 200;
  }
  /** Exports the open project, or a Kelvo project of the load/save folder, to an archive the user names, and imports an archive the user picks. */
  namespace project {
    type WriteProjectExportParams = {
      /** The project descriptor JSON text, stored byte for byte. */
      projectJson: string;
      /** The project metadata JSON text, stored byte for byte. */
      metaJson: string;
      /** Identifiers of the pictures the project uses; duplicates count once, unknown ones are left out. */
      pictureIds: Array<string>;
      /** The project title, proposed as the archive's name without "/". */
      title: string;
    };
    /** The archive's file-system path. */
    type WriteProjectExportAnswer = string;
    type WriteProjectExportMessage = void;
    type WriteProjectExportCode = 0 | 12 | 110;
    type WriteKelvoProjectExportParams = {
      /** The project title, proposed as the archive's name. */
      title: string;
      /** The project's id in the load/save folder: 1 to 64 letters, digits, "-" or "_". */
      projectId: string;
    };
    /** The archive's file-system path. */
    type WriteKelvoProjectExportAnswer = string;
    type WriteKelvoProjectExportMessage = void;
    type WriteKelvoProjectExportCode = 0 | 12 | 110;
    /** The owner: the retained-store context that receives the project's pictures. */
    type ReadProjectExportParams = string;
    type ReadProjectExportAnswer = {
      /** The archive's file name without its extension. */
      title: string;
      /** The project descriptor JSON text; empty for a Kelvo project. */
      projectJson: string;
      /** The project metadata JSON text; empty for a Kelvo project. */
      metaJson: string;
      /** The retained copies made, as picture objects, in the order made. */
      pictureItems: Array<{ [key: string]: unknown }>;
      /** Identifier in the archive to the new identifier of its retained copy. */
      pictureIdMap: { [key: string]: unknown };
      /** "kelvo" for a Kelvo project. */
      projectType: "" | "kelvo";
    };
    type ReadProjectExportMessage = void;
    type ReadProjectExportCode = 0 | 12 | 20 | 110;
  }
  /** Renders the editor's text boxes (HTML) into transparent PNG images and lists the fonts. */
  namespace text {
    type RenderHTMLParams = {
      /** The text box's HTML. */
      html: string;
      /** The box's width in millimetres. */
      width: number;
      /** The box's height in millimetres. */
      height: number;
      /** The print resolution in dots per inch. */
      dpi: number;
      /** Centre the text vertically in the box. */
      forceCenter: boolean;
    };
    type RenderHTMLAnswer = {
      /** The PNG's address on the local-file route. */
      url: string;
      /** true when the text overflows the box. */
      isClipped: boolean;
      /** Base64 of the PNG's MD5 digest; empty when it cannot be read. */
      checksum: string;
      /** The image's width in pixels. */
      width: number;
      /** The image's height in pixels. */
      height: number;
      sizeInBytes: number;
    };
    type RenderHTMLMessage = void;
    type RenderHTMLCode = 12 | 110;
    type RenderPreviewHTMLParams = {
      /** The text box's HTML. */
      html: string;
      /** The box's width in millimetres. */
      width: number;
      /** The box's height in millimetres. */
      height: number;
      /** The width in screen points the preview is shown at. */
      targetWidth: number;
      /** Centre the text vertically in the box. */
      forceCenter: boolean;
    };
    type RenderPreviewHTMLAnswer = {
      /** The PNG's address on the local-file route. */
      url: string;
      /** true when the text overflows the box. */
      isClipped: boolean;
      /** Base64 of the PNG's MD5 digest; empty when it cannot be read. */
      checksum: string;
      /** The image's width in pixels. */
      width: number;
      /** The image's height in pixels. */
      height: number;
      sizeInBytes: number;
    };
    type RenderPreviewHTMLMessage = void;
    type RenderPreviewHTMLCode = 12 | 110;
    type GetFontsParams = void;
    type GetFontsAnswer = Array<{
      bold: boolean;
      displayNames: {
        /** The name shown to the user. */
        c: string;
      };
      italic: boolean;
      /** The face's name. */
      name: string;
      /** The font file. */
      path: string;
    }>;
    type GetFontsMessage = void;
    type GetFontsCode = never;
  }
  /** Incremental updates of the editor's files from the content server. */
  namespace update {
    /** The address of the file map. */
    type UpdateFileListParams = string;
    type UpdateFileListAnswer = {
      /** Bytes of the files that are missing. */
      size: number;
      /** The new file map's time stamp. */
      timestamp: number;
    };
    type UpdateFileListMessage = void;
    type UpdateFileListCode = 12 | 110 | 300 | 301 | 305;
    /** The address of the archive of missing files. */
    type UpdateMissingFilesParams = string;
    type UpdateMissingFilesAnswer = true;
    type UpdateMissingFilesMessage = {
      /** The fraction of the step done, from 0 to 1. */
      progress: number;
      /** 0 while downloading, 1 while installing. */
      step: 0 | 1;
    };
    type UpdateMissingFilesCode = 1 | 12 | 110 | 300 | 301 | 305;
    type CancelCurrentRequestParams = void;
    type CancelCurrentRequestAnswer = void;
    type CancelCurrentRequestMessage = void;
    type CancelCurrentRequestCode = never;
  }
  /** A modal web window that reports when its navigation reaches a matching address. */
  namespace webview {
    type OpenParams = {
      /** The absolute address to open. */
      url: string;
      /** A regular expression matched against each response's address. */
      regex: string;
      /** The window's height in pixels. */
      height: number;
      /** The window's width in pixels. */
      width: number;
    };
    /** The matching address. */
    type OpenAnswer = string;
    type OpenMessage = void;
    type OpenCode = 12 | 300 | 301 | 305;
    type CloseParams = void;
    type CloseAnswer = void;
    type CloseMessage = void;
    type CloseCode = never;
  }

  /** Every function the page can call, by its call name. */
  interface Functions {
    "file.uri": { params: file.UriParams; answer: file.UriAnswer; message: file.UriMessage; code: file.UriCode };
    "file.listFiles": { params: file.ListFilesParams; answer: file.ListFilesAnswer; message: file.ListFilesMessage; code: file.ListFilesCode };
    "file.listDirs": { params: file.ListDirsParams; answer: file.ListDirsAnswer; message: file.ListDirsMessage; code: file.ListDirsCode };
    "file.isFile": { params: file.IsFileParams; answer: file.IsFileAnswer; message: file.IsFileMessage; code: file.IsFileCode };
    "file.isDir": { params: file.IsDirParams; answer: file.IsDirAnswer; message: file.IsDirMessage; code: file.IsDirCode };
    "file.remove": { params: file.RemoveParams; answer: file.RemoveAnswer; message: file.RemoveMessage; code: file.RemoveCode };
    "file.readText": { params: file.ReadTextParams; answer: file.ReadTextAnswer; message: file.ReadTextMessage; code: file.ReadTextCode };
    "file.writeText": { params: file.WriteTextParams; answer: file.WriteTextAnswer; message: file.WriteTextMessage; code: file.WriteTextCode };
    "file.downloadFile": { params: file.DownloadFileParams; answer: file.DownloadFileAnswer; message: file.DownloadFileMessage; code: file.DownloadFileCode };
    "file.uploadFile": { params: file.UploadFileParams; answer: file.UploadFileAnswer; message: file.UploadFileMessage; code: file.UploadFileCode };
    "file.cancelTransfer": { params: file.CancelTransferParams; answer: file.CancelTransferAnswer; message: file.CancelTransferMessage; code: file.CancelTransferCode };
    "file.getLocalBaseURL": { params: file.GetLocalBaseURLParams; answer: file.GetLocalBaseURLAnswer; message: file.GetLocalBaseURLMessage; code: file.GetLocalBaseURLCode };
    "file.readBinary": { params: file.ReadBinaryParams; answer: file.ReadBinaryAnswer; message: file.ReadBinaryMessage; code: file.ReadBinaryCode };
    "file.openFilePanel": { params: file.OpenFilePanelParams; answer: file.OpenFilePanelAnswer; message: file.OpenFilePanelMessage; code: file.OpenFilePanelCode };
    "general.log": { params: general.LogParams; answer: general.LogAnswer; message: general.LogMessage; code: general.LogCode };
    "general.logError": { params: general.LogErrorParams; answer: general.LogErrorAnswer; message: general.LogErrorMessage; code: general.LogErrorCode };
    "general.showNotification": { params: general.ShowNotificationParams; answer: general.ShowNotificationAnswer; message: general.ShowNotificationMessage; code: general.ShowNotificationCode };
    "general.openInSystemBrowser": { params: general.OpenInSystemBrowserParams; answer: general.OpenInSystemBrowserAnswer; message: general.OpenInSystemBrowserMessage; code: general.OpenInSystemBrowserCode };
    "general.updateApplication": { params: general.UpdateApplicationParams; answer: general.UpdateApplicationAnswer; message: general.UpdateApplicationMessage; code: general.UpdateApplicationCode };
    "general.removeCookie": { params: general.RemoveCookieParams; answer: general.RemoveCookieAnswer; message: general.RemoveCookieMessage; code: general.RemoveCookieCode };
    "general.isInDebugMode": { params: general.IsInDebugModeParams; answer: general.IsInDebugModeAnswer; message: general.IsInDebugModeMessage; code: general.IsInDebugModeCode };
    "general.isOfflineDataDisabled": { params: general.IsOfflineDataDisabledParams; answer: general.IsOfflineDataDisabledAnswer; message: general.IsOfflineDataDisabledMessage; code: general.IsOfflineDataDisabledCode };
    "general.webViewDidInit": { params: general.WebViewDidInitParams; answer: general.WebViewDidInitAnswer; message: general.WebViewDidInitMessage; code: general.WebViewDidInitCode };
    "general.hideSplashscreen": { params: general.HideSplashscreenParams; answer: general.HideSplashscreenAnswer; message: general.HideSplashscreenMessage; code: general.HideSplashscreenCode };
    "general.closeApplication": { params: general.CloseApplicationParams; answer: general.CloseApplicationAnswer; message: general.CloseApplicationMessage; code: general.CloseApplicationCode };
    "general.addCloseRequestHandler": { params: general.AddCloseRequestHandlerParams; answer: general.AddCloseRequestHandlerAnswer; message: general.AddCloseRequestHandlerMessage; code: general.AddCloseRequestHandlerCode };
    "general.removeCloseRequestHandler": { params: general.RemoveCloseRequestHandlerParams; answer: general.RemoveCloseRequestHandlerAnswer; message: general.RemoveCloseRequestHandlerMessage; code: general.RemoveCloseRequestHandlerCode };
    "general.enforceOrientation": { params: general.EnforceOrientationParams; answer: general.EnforceOrientationAnswer; message: general.EnforceOrientationMessage; code: general.EnforceOrientationCode };
    "general.openAppSettings": { params: general.OpenAppSettingsParams; answer: general.OpenAppSettingsAnswer; message: general.OpenAppSettingsMessage; code: general.OpenAppSettingsCode };
    "general.showModal": { params: general.ShowModalParams; answer: general.ShowModalAnswer; message: general.ShowModalMessage; code: general.ShowModalCode };
    "general.hideModal": { params: general.HideModalParams; answer: general.HideModalAnswer; message: general.HideModalMessage; code: general.HideModalCode };
    "general.getAnalyticsEnabled": { params: general.GetAnalyticsEnabledParams; answer: general.GetAnalyticsEnabledAnswer; message: general.GetAnalyticsEnabledMessage; code: general.GetAnalyticsEnabledCode };
    "general.setAnalyticsEnabled": { params: general.SetAnalyticsEnabledParams; answer: general.SetAnalyticsEnabledAnswer; message: general.SetAnalyticsEnabledMessage; code: general.SetAnalyticsEnabledCode };
    "general.isFirebaseAvailable": { params: general.IsFirebaseAvailableParams; answer: general.IsFirebaseAvailableAnswer; message: general.IsFirebaseAvailableMessage; code: general.IsFirebaseAvailableCode };
    "general.openUserConsent": { params: general.OpenUserConsentParams; answer: general.OpenUserConsentAnswer; message: general.OpenUserConsentMessage; code: general.OpenUserConsentCode };
    "notifications.registerCallback": { params: notifications.RegisterCallbackParams; answer: notifications.RegisterCallbackAnswer; message: notifications.RegisterCallbackMessage; code: notifications.RegisterCallbackCode };
    "notifications.postNotification": { params: notifications.PostNotificationParams; answer: notifications.PostNotificationAnswer; message: notifications.PostNotificationMessage; code: notifications.PostNotificationCode };
    "orientation.lock": { params: orientation.LockParams; answer: orientation.LockAnswer; message: orientation.LockMessage; code: orientation.LockCode };
    "orientation.unlock": { params: orientation.UnlockParams; answer: orientation.UnlockAnswer; message: orientation.UnlockMessage; code: orientation.UnlockCode };
    "orientation.type": { params: orientation.TypeParams; answer: orientation.TypeAnswer; message: orientation.TypeMessage; code: orientation.TypeCode };
    "picture.getRootFolders": { params: picture.GetRootFoldersParams; answer: picture.GetRootFoldersAnswer; message: picture.GetRootFoldersMessage; code: picture.GetRootFoldersCode };
    "picture.getPictureCount": { params: picture.GetPictureCountParams; answer: picture.GetPictureCountAnswer; message: picture.GetPictureCountMessage; code: picture.GetPictureCountCode };
    "picture.getItems": { params: picture.GetItemsParams; answer: picture.GetItemsAnswer; message: picture.GetItemsMessage; code: picture.GetItemsCode };
    "picture.loadImage": { params: picture.LoadImageParams; answer: picture.LoadImageAnswer; message: picture.LoadImageMessage; code: picture.LoadImageCode };
    "picture.loadScaledImage": { params: picture.LoadScaledImageParams; answer: picture.LoadScaledImageAnswer; message: picture.LoadScaledImageMessage; code: picture.LoadScaledImageCode };
    "picture.loadScaledImageWithExtendedData": { params: picture.LoadScaledImageWithExtendedDataParams; answer: picture.LoadScaledImageWithExtendedDataAnswer; message: picture.LoadScaledImageWithExtendedDataMessage; code: picture.LoadScaledImageWithExtendedDataCode };
    "picture.loadUnscaledImage": { params: picture.LoadUnscaledImageParams; answer: picture.LoadUnscaledImageAnswer; message: picture.LoadUnscaledImageMessage; code: picture.LoadUnscaledImageCode };
    "picture.checkImage": { params: picture.CheckImageParams; answer: picture.CheckImageAnswer; message: picture.CheckImageMessage; code: picture.CheckImageCode };
    "picture.importImage": { params: picture.ImportImageParams; answer: picture.ImportImageAnswer; message: picture.ImportImageMessage; code: picture.ImportImageCode };
    "picture.retainImage": { params: picture.RetainImageParams; answer: picture.RetainImageAnswer; message: picture.RetainImageMessage; code: picture.RetainImageCode };
    "picture.setRetainedImages": { params: picture.SetRetainedImagesParams; answer: picture.SetRetainedImagesAnswer; message: picture.SetRetainedImagesMessage; code: picture.SetRetainedImagesCode };
    "picture.releaseImage": { params: picture.ReleaseImageParams; answer: picture.ReleaseImageAnswer; message: picture.ReleaseImageMessage; code: picture.ReleaseImageCode };
    "picture.getRetainedImageContexts": { params: picture.GetRetainedImageContextsParams; answer: picture.GetRetainedImageContextsAnswer; message: picture.GetRetainedImageContextsMessage; code: picture.GetRetainedImageContextsCode };
    "picture.getRetainedImageInfo": { params: picture.GetRetainedImageInfoParams; answer: picture.GetRetainedImageInfoAnswer; message: picture.GetRetainedImageInfoMessage; code: picture.GetRetainedImageInfoCode };
    "picture.presentOpenPanel": { params: picture.PresentOpenPanelParams; answer: picture.PresentOpenPanelAnswer; message: picture.PresentOpenPanelMessage; code: picture.PresentOpenPanelCode };
    "picture.removeFolder": { params: picture.RemoveFolderParams; answer: picture.RemoveFolderAnswer; message: picture.RemoveFolderMessage; code: picture.RemoveFolderCode };
    "picture.watchFolder": { params: picture.WatchFolderParams; answer: picture.WatchFolderAnswer; message: picture.WatchFolderMessage; code: picture.WatchFolderCode };
    "project.writeProjectExport": { params: project.WriteProjectExportParams; answer: project.WriteProjectExportAnswer; message: project.WriteProjectExportMessage; code: project.WriteProjectExportCode };
    "project.writeKelvoProjectExport": { params: project.WriteKelvoProjectExportParams; answer: project.WriteKelvoProjectExportAnswer; message: project.WriteKelvoProjectExportMessage; code: project.WriteKelvoProjectExportCode };
    "project.readProjectExport": { params: project.ReadProjectExportParams; answer: project.ReadProjectExportAnswer; message: project.ReadProjectExportMessage; code: project.ReadProjectExportCode };
    "text.renderHTML": { params: text.RenderHTMLParams; answer: text.RenderHTMLAnswer; message: text.RenderHTMLMessage; code: text.RenderHTMLCode };
    "text.renderPreviewHTML": { params: text.RenderPreviewHTMLParams; answer: text.RenderPreviewHTMLAnswer; message: text.RenderPreviewHTMLMessage; code: text.RenderPreviewHTMLCode };
    "text.getFonts": { params: text.GetFontsParams; answer: text.GetFontsAnswer; message: text.GetFontsMessage; code: text.GetFontsCode };
    "update.updateFileList": { params: update.UpdateFileListParams; answer: update.UpdateFileListAnswer; message: update.UpdateFileListMessage; code: update.UpdateFileListCode };
    "update.updateMissingFiles": { params: update.UpdateMissingFilesParams; answer: update.UpdateMissingFilesAnswer; message: update.UpdateMissingFilesMessage; code: update.UpdateMissingFilesCode };
    "update.cancelCurrentRequest": { params: update.CancelCurrentRequestParams; answer: update.CancelCurrentRequestAnswer; message: update.CancelCurrentRequestMessage; code: update.CancelCurrentRequestCode };
    "webview.open": { params: webview.OpenParams; answer: webview.OpenAnswer; message: webview.OpenMessage; code: webview.OpenCode };
    "webview.close": { params: webview.CloseParams; answer: webview.CloseAnswer; message: webview.CloseMessage; code: webview.CloseCode };
  }

  /** A function's name as the page calls it: "object.function". */
  type FunctionName = keyof Functions;

  /** How a failed call rejects its promise. */
  interface CallError<Code = ErrorCode> extends Error {
    /** The failure code: a number, or the code of a failure record. */
    code: Code;
    /** The call's name, such as "file.readText". */
    functionName: string;
    /** The failure answer as the program sent it (a number or a record). */
    payload: unknown;
  }

  interface CallOptions<Answer, Message> {
    /** Receives every extra-callback message (progress, events). */
    onExtra?: (message: Message) => void;
    /** Receives every success answer, also those after the first (repeated notifications). */
    onAnswer?: (answer: Answer) => void;
  }

  /**
   * window.__bridge. A call's promise resolves with the first success answer and rejects with a
   * CallError on the first failure answer; when the program drops the call without answering
   * (unknown object or function, a function that never answers) it resolves with undefined.
   */
  interface Bridge {
    /** The program's version, such as 1.4.0. */
    readonly shortVersion: string;
    /** The platform name the editor expects from this container. */
    readonly os: "osx";
    /** The program's build number. */
    readonly buildNumber: string;
    /** The user's locale, such as de_DE. */
    readonly locale: string;
    /** The local proxy route: append a remote https address to reach it through the program. */
    readonly getProxyURL: string;
    /** Whether the network is reachable. Set again while the page runs. */
    readonly isNetworkReachable: boolean;
    /** The kind of network connection; ZEConnectionTypeDidChange follows each refresh. Set again while the page runs. */
    readonly connectionType: "WIFI" | "CELL" | "UNKNOWN" | "NONE";
    /** The time stamp of the installed file map, 0 before the first update. Set again while the page runs. */
    readonly currentTimeStamp: number;
    /** Project exports can be read and written. */
    readonly canReadWriteProjectExports: true;
    /** Kelvo project files can be read and written. */
    readonly canReadWriteKelvoProjectExports: true;

    /** Answers where the file at the storage path lives: its local-server address for folder layers, its stored path for database layers. Fails with 11 | 100. */
    call(name: "file.uri", value: file.UriParams, options?: CallOptions<file.UriAnswer, file.UriMessage>): Promise<file.UriAnswer>;
    /** Answers the names of the files in the storage folder, over all layers. Fails with 11 | 100 | 110. */
    call(name: "file.listFiles", value: file.ListFilesParams, options?: CallOptions<file.ListFilesAnswer, file.ListFilesMessage>): Promise<file.ListFilesAnswer>;
    /** Answers the names of the folders in the storage folder, over all layers. Fails with 11 | 100 | 110. */
    call(name: "file.listDirs", value: file.ListDirsParams, options?: CallOptions<file.ListDirsAnswer, file.ListDirsMessage>): Promise<file.ListDirsAnswer>;
    /** Answers whether the storage path names a file. Fails with 11 | 100. */
    call(name: "file.isFile", value: file.IsFileParams, options?: CallOptions<file.IsFileAnswer, file.IsFileMessage>): Promise<file.IsFileAnswer>;
    /** Answers whether the storage path names a folder. Fails with 11 | 100. */
    call(name: "file.isDir", value: file.IsDirParams, options?: CallOptions<file.IsDirAnswer, file.IsDirMessage>): Promise<file.IsDirAnswer>;
    /** Removes the file or folder at the storage path from the writable layers. Fails with 11 | 100 | 110. */
    call(name: "file.remove", value: file.RemoveParams, options?: CallOptions<file.RemoveAnswer, file.RemoveMessage>): Promise<file.RemoveAnswer>;
    /** Answers the UTF-8 text of a file in a folder layer. Fails with 11 | 12 | 100. */
    call(name: "file.readText", value: file.ReadTextParams, options?: CallOptions<file.ReadTextAnswer, file.ReadTextMessage>): Promise<file.ReadTextAnswer>;
    /** Stores the text at the storage path, in the protected or the unprotected layer. Fails with 11 | 12 | 110. */
    call(name: "file.writeText", value: file.WriteTextParams, options?: CallOptions<file.WriteTextAnswer, file.WriteTextMessage>): Promise<file.WriteTextAnswer>;
    /** Downloads a file (a zip archive is unpacked into a folder) into the storage path, with progress. Fails with 11 | 12 | 110 | 300 | 301 | 305. */
    call(name: "file.downloadFile", value: file.DownloadFileParams, options?: CallOptions<file.DownloadFileAnswer, file.DownloadFileMessage>): Promise<file.DownloadFileAnswer>;
    /** Uploads a local file to the address (multipart, or raw when the parameters carry a checksum other than NOCHECK), with progress. Fails with 12 | 100 | 110 | 300 | 301 | 305. */
    call(name: "file.uploadFile", value: file.UploadFileParams, options?: CallOptions<file.UploadFileAnswer, file.UploadFileMessage>): Promise<file.UploadFileAnswer>;
    /** Cancels the uploads to the address; answers true when they have stopped. Fails with 12. */
    call(name: "file.cancelTransfer", value: file.CancelTransferParams, options?: CallOptions<file.CancelTransferAnswer, file.CancelTransferMessage>): Promise<file.CancelTransferAnswer>;
    /** Answers the address of the data route, under which the page loads storage files. */
    call(name: "file.getLocalBaseURL", value?: undefined, options?: CallOptions<file.GetLocalBaseURLAnswer, file.GetLocalBaseURLMessage>): Promise<file.GetLocalBaseURLAnswer>;
    /** Answers the bytes of a local file as Base64 text. Fails with 12 | 110. */
    call(name: "file.readBinary", value: file.ReadBinaryParams, options?: CallOptions<file.ReadBinaryAnswer, file.ReadBinaryMessage>): Promise<file.ReadBinaryAnswer>;
    /** Shows the open panel and answers the files the user chose. Fails with 0 | 12. */
    call(name: "file.openFilePanel", value: file.OpenFilePanelParams, options?: CallOptions<file.OpenFilePanelAnswer, file.OpenFilePanelMessage>): Promise<file.OpenFilePanelAnswer>;
    /** Writes the text to the program's log at info level, prefixed with "Log: ". Fails with 12. */
    call(name: "general.log", value: general.LogParams, options?: CallOptions<general.LogAnswer, general.LogMessage>): Promise<general.LogAnswer>;
    /** Writes the text to the program's log at info level, prefixed with "Log Error: ". Fails with 12. */
    call(name: "general.logError", value: general.LogErrorParams, options?: CallOptions<general.LogErrorAnswer, general.LogErrorMessage>): Promise<general.LogErrorAnswer>;
    /** Shows a toast in the window, a desktop notification (banner) or a launcher badge. Fails with 12. */
    call(name: "general.showNotification", value: general.ShowNotificationParams, options?: CallOptions<general.ShowNotificationAnswer, general.ShowNotificationMessage>): Promise<general.ShowNotificationAnswer>;
    /** Opens the address in the user's default browser. Fails with 12. */
    call(name: "general.openInSystemBrowser", value: general.OpenInSystemBrowserParams, options?: CallOptions<general.OpenInSystemBrowserAnswer, general.OpenInSystemBrowserMessage>): Promise<general.OpenInSystemBrowserAnswer>;
    /** Looks for a new version of the program: where it can update itself (a Debian package or an AppImage) a check runs as if the user chose the menu's update command (the newest build is offered, downloaded and verified before it is installed); otherwise (Flatpak, a build folder) the desktop's software centre opens the program's page (appstream://<app id>). */
    call(name: "general.updateApplication", value?: undefined, options?: CallOptions<general.UpdateApplicationAnswer, general.UpdateApplicationMessage>): Promise<general.UpdateApplicationAnswer>;
    /** Deletes the cookies of that name stored for the address from the shared cookie store. Fails with 12. */
    call(name: "general.removeCookie", value: general.RemoveCookieParams, options?: CallOptions<general.RemoveCookieAnswer, general.RemoveCookieMessage>): Promise<general.RemoveCookieAnswer>;
    /** Answers whether debugging is enabled in the settings. */
    call(name: "general.isInDebugMode", value?: undefined, options?: CallOptions<general.IsInDebugModeAnswer, general.IsInDebugModeMessage>): Promise<general.IsInDebugModeAnswer>;
    /** Answers 1 when the settings load the editor's resources from the server, otherwise 0. */
    call(name: "general.isOfflineDataDisabled", value?: undefined, options?: CallOptions<general.IsOfflineDataDisabledAnswer, general.IsOfflineDataDisabledMessage>): Promise<general.IsOfflineDataDisabledAnswer>;
    /** Reports that the page is ready: the menu bar is built and the network values are refreshed. */
    call(name: "general.webViewDidInit", value?: undefined, options?: CallOptions<general.WebViewDidInitAnswer, general.WebViewDidInitMessage>): Promise<general.WebViewDidInitAnswer>;
    /** Accepted for other platforms; does nothing here. */
    call(name: "general.hideSplashscreen", value?: undefined, options?: CallOptions<general.HideSplashscreenAnswer, general.HideSplashscreenMessage>): Promise<general.HideSplashscreenAnswer>;
    /** Quits the program; the only way the page lets a close request through. */
    call(name: "general.closeApplication", value?: undefined, options?: CallOptions<general.CloseApplicationAnswer, general.CloseApplicationMessage>): Promise<general.CloseApplicationAnswer>;
    /** Registers a close handler: answers its id, then sends a message each time the user tries to close the window or quit. */
    call(name: "general.addCloseRequestHandler", value?: undefined, options?: CallOptions<general.AddCloseRequestHandlerAnswer, general.AddCloseRequestHandlerMessage>): Promise<general.AddCloseRequestHandlerAnswer>;
    /** Removes the close handler with that id. Fails with 12. */
    call(name: "general.removeCloseRequestHandler", value: general.RemoveCloseRequestHandlerParams, options?: CallOptions<general.RemoveCloseRequestHandlerAnswer, general.RemoveCloseRequestHandlerMessage>): Promise<general.RemoveCloseRequestHandlerAnswer>;
    /** Accepted for other platforms; the orientation is read and ignored. */
    call(name: "general.enforceOrientation", value: general.EnforceOrientationParams, options?: CallOptions<general.EnforceOrientationAnswer, general.EnforceOrientationMessage>): Promise<general.EnforceOrientationAnswer>;
    /** Accepted for other platforms; does nothing here. */
    call(name: "general.openAppSettings", value?: undefined, options?: CallOptions<general.OpenAppSettingsAnswer, general.OpenAppSettingsMessage>): Promise<general.OpenAppSettingsAnswer>;
    /** Shows the modal progress panel with the text over the window. Fails with 12. */
    call(name: "general.showModal", value: general.ShowModalParams, options?: CallOptions<general.ShowModalAnswer, general.ShowModalMessage>): Promise<general.ShowModalAnswer>;
    /** Hides the modal progress panel. */
    call(name: "general.hideModal", value?: undefined, options?: CallOptions<general.HideModalAnswer, general.HideModalMessage>): Promise<general.HideModalAnswer>;
    /** Answers whether analytics are enabled: always false here. */
    call(name: "general.getAnalyticsEnabled", value?: undefined, options?: CallOptions<general.GetAnalyticsEnabledAnswer, general.GetAnalyticsEnabledMessage>): Promise<general.GetAnalyticsEnabledAnswer>;
    /** Accepted for other platforms; the value is checked and ignored. Fails with 12. */
    call(name: "general.setAnalyticsEnabled", value: general.SetAnalyticsEnabledParams, options?: CallOptions<general.SetAnalyticsEnabledAnswer, general.SetAnalyticsEnabledMessage>): Promise<general.SetAnalyticsEnabledAnswer>;
    /** Answers whether Firebase is available: always false here. */
    call(name: "general.isFirebaseAvailable", value?: undefined, options?: CallOptions<general.IsFirebaseAvailableAnswer, general.IsFirebaseAvailableMessage>): Promise<general.IsFirebaseAvailableAnswer>;
    /** Accepted for other platforms; answers at once without a value. */
    call(name: "general.openUserConsent", value?: undefined, options?: CallOptions<general.OpenUserConsentAnswer, general.OpenUserConsentMessage>): Promise<general.OpenUserConsentAnswer>;
    /** Observes the notification: every time it is posted, a success answer carries its name. A later registration of the same name replaces this one. Fails with 12. */
    call(name: "notifications.registerCallback", value: notifications.RegisterCallbackParams, options?: CallOptions<notifications.RegisterCallbackAnswer, notifications.RegisterCallbackMessage>): Promise<notifications.RegisterCallbackAnswer>;
    /** Posts the notification by name to the program (and so to every page observer of it). Fails with 12. */
    call(name: "notifications.postNotification", value: notifications.PostNotificationParams, options?: CallOptions<notifications.PostNotificationAnswer, notifications.PostNotificationMessage>): Promise<notifications.PostNotificationAnswer>;
    /** Always fails here: a desktop window cannot lock its orientation. Fails with 1 | 12. */
    call(name: "orientation.lock", value: orientation.LockParams, options?: CallOptions<orientation.LockAnswer, orientation.LockMessage>): Promise<orientation.LockAnswer>;
    /** Accepted; does nothing here. */
    call(name: "orientation.unlock", value?: undefined, options?: CallOptions<orientation.UnlockAnswer, orientation.UnlockMessage>): Promise<orientation.UnlockAnswer>;
    /** Always fails here: a desktop window has no orientation. Fails with 1. */
    call(name: "orientation.type", value?: undefined, options?: CallOptions<orientation.TypeAnswer, orientation.TypeMessage>): Promise<orientation.TypeAnswer>;
    /** The root folders of every picture source: the added folders and the desktop libraries. Fails with 110 | 201 | 203. */
    call(name: "picture.getRootFolders", value?: undefined, options?: CallOptions<picture.GetRootFoldersAnswer, picture.GetRootFoldersMessage>): Promise<picture.GetRootFoldersAnswer>;
    /** How many pictures and subfolders a folder holds directly. Fails with 12 | 110 | 200. */
    call(name: "picture.getPictureCount", value: picture.GetPictureCountParams, options?: CallOptions<picture.GetPictureCountAnswer, picture.GetPictureCountMessage>): Promise<picture.GetPictureCountAnswer>;
    /** Lists a folder in slices of up to 50 items, each a success answer; the last has flags.isLast "true". Fails with 12 | 110 | 200. */
    call(name: "picture.getItems", value: picture.GetItemsParams, options?: CallOptions<picture.GetItemsAnswer, picture.GetItemsMessage>): Promise<picture.GetItemsAnswer>;
    /** A preview rendition of the picture (unscaled when size is absent). Fails with 12 | 110 | 200. */
    call(name: "picture.loadImage", value: picture.LoadImageParams, options?: CallOptions<picture.LoadImageAnswer, picture.LoadImageMessage>): Promise<picture.LoadImageAnswer>;
    /** A high-quality rendition of the picture, its longer side at most size. Fails with 12 | 110 | 200. */
    call(name: "picture.loadScaledImage", value: picture.LoadScaledImageParams, options?: CallOptions<picture.LoadScaledImageAnswer, picture.LoadScaledImageMessage>): Promise<picture.LoadScaledImageAnswer>;
    /** A high-quality rendition with its MD5 checksum (Base64), pixel size and byte size. Fails with 12 | 110 | 200. */
    call(name: "picture.loadScaledImageWithExtendedData", value: picture.LoadScaledImageWithExtendedDataParams, options?: CallOptions<picture.LoadScaledImageWithExtendedDataAnswer, picture.LoadScaledImageWithExtendedDataMessage>): Promise<picture.LoadScaledImageWithExtendedDataAnswer>;
    /** The upright picture at its own size (size is ignored). Fails with 12 | 110 | 200. */
    call(name: "picture.loadUnscaledImage", value: picture.LoadUnscaledImageParams, options?: CallOptions<picture.LoadUnscaledImageAnswer, picture.LoadUnscaledImageMessage>): Promise<picture.LoadUnscaledImageAnswer>;
    /** Whether the picture (or its retained copy) is still there. Fails with 12 | 200. */
    call(name: "picture.checkImage", value: picture.CheckImageParams, options?: CallOptions<picture.CheckImageAnswer, picture.CheckImageMessage>): Promise<picture.CheckImageAnswer>;
    /** Downloads a picture into a retention context and answers the new picture. Fails with 12 | 110 | 300 | 305. */
    call(name: "picture.importImage", value: picture.ImportImageParams, options?: CallOptions<picture.ImportImageAnswer, picture.ImportImageMessage>): Promise<picture.ImportImageAnswer>;
    /** Keeps a copy of the picture in the context, so the project survives the original. Fails with 12 | 200 | 231. */
    call(name: "picture.retainImage", value: picture.RetainImageParams, options?: CallOptions<picture.RetainImageAnswer, picture.RetainImageMessage>): Promise<picture.RetainImageAnswer>;
    /** Makes the context hold exactly these pictures (unknown ones are skipped); progress per picture. Fails with 12 | 231. */
    call(name: "picture.setRetainedImages", value: picture.SetRetainedImagesParams, options?: CallOptions<picture.SetRetainedImagesAnswer, picture.SetRetainedImagesMessage>): Promise<picture.SetRetainedImagesAnswer>;
    /** Removes the picture's copy from the context. Fails with 12. */
    call(name: "picture.releaseImage", value: picture.ReleaseImageParams, options?: CallOptions<picture.ReleaseImageAnswer, picture.ReleaseImageMessage>): Promise<picture.ReleaseImageAnswer>;
    /** The names of the retention contexts. */
    call(name: "picture.getRetainedImageContexts", value?: undefined, options?: CallOptions<picture.GetRetainedImageContextsAnswer, picture.GetRetainedImageContextsMessage>): Promise<picture.GetRetainedImageContextsAnswer>;
    /** Whether the context holds each picture. Fails with 12. */
    call(name: "picture.getRetainedImageInfo", value: picture.GetRetainedImageInfoParams, options?: CallOptions<picture.GetRetainedImageInfoAnswer, picture.GetRetainedImageInfoMessage>): Promise<picture.GetRetainedImageInfoAnswer>;
    /** Lets the user add a folder; the notification "ZEImageLibraryRootItemsDidChange" tells of it. */
    call(name: "picture.presentOpenPanel", value?: undefined, options?: CallOptions<picture.PresentOpenPanelAnswer, picture.PresentOpenPanelMessage>): Promise<picture.PresentOpenPanelAnswer>;
    /** Removes an added folder from the library (subfolders: nothing happens); no answer, the notification "ZEImageLibraryRootItemsDidChange" tells of it. Fails with 12 | 110 | 200. */
    call(name: "picture.removeFolder", value: picture.RemoveFolderParams, options?: CallOptions<picture.RemoveFolderAnswer, picture.RemoveFolderMessage>): Promise<picture.RemoveFolderAnswer>;
    /** Watches a folder (replacing the folder watched before): each change sends the folder as an extra-callback message. Fails with 12 | 200. */
    call(name: "picture.watchFolder", value: picture.WatchFolderParams, options?: CallOptions<picture.WatchFolderAnswer, picture.WatchFolderMessage>): Promise<picture.WatchFolderAnswer>;
    /** Asks the user where to save (save panel proposing the title plus ".prj") and writes the project with its pictures into that archive. Fails with 0 | 12 | 110. */
    call(name: "project.writeProjectExport", value: project.WriteProjectExportParams, options?: CallOptions<project.WriteProjectExportAnswer, project.WriteProjectExportMessage>): Promise<project.WriteProjectExportAnswer>;
    /** Asks the user where to save and writes the Kelvo project of that id (its JSON file and folder in the load/save folder) into the archive. Fails with 0 | 12 | 110. */
    call(name: "project.writeKelvoProjectExport", value: project.WriteKelvoProjectExportParams, options?: CallOptions<project.WriteKelvoProjectExportAnswer, project.WriteKelvoProjectExportMessage>): Promise<project.WriteKelvoProjectExportAnswer>;
    /** Asks the user for a project archive (open panel) and imports it: pictures into the owner's retained-store context under new identifiers, a Kelvo project into the load/save folder under a new id. Fails with 0 | 12 | 20 | 110. */
    call(name: "project.readProjectExport", value: project.ReadProjectExportParams, options?: CallOptions<project.ReadProjectExportAnswer, project.ReadProjectExportMessage>): Promise<project.ReadProjectExportAnswer>;
    /** Renders the text box at the given print resolution and answers the image. Fails with 12 | 110. */
    call(name: "text.renderHTML", value: text.RenderHTMLParams, options?: CallOptions<text.RenderHTMLAnswer, text.RenderHTMLMessage>): Promise<text.RenderHTMLAnswer>;
    /** Renders the text box so that it is targetWidth screen points wide and answers the image. Fails with 12 | 110. */
    call(name: "text.renderPreviewHTML", value: text.RenderPreviewHTMLParams, options?: CallOptions<text.RenderPreviewHTMLAnswer, text.RenderPreviewHTMLMessage>): Promise<text.RenderPreviewHTMLAnswer>;
    /** Answers the fonts the editor can use: the program's own and the installed ones, sorted by family. */
    call(name: "text.getFonts", value?: undefined, options?: CallOptions<text.GetFontsAnswer, text.GetFontsMessage>): Promise<text.GetFontsAnswer>;
    /** Downloads the content server's file map, installs it and answers what the update would download. Fails with 12 | 110 | 300 | 301 | 305. */
    call(name: "update.updateFileList", value: update.UpdateFileListParams, options?: CallOptions<update.UpdateFileListAnswer, update.UpdateFileListMessage>): Promise<update.UpdateFileListAnswer>;
    /** Downloads the missing files as one archive and installs them, with progress. Fails with 1 | 12 | 110 | 300 | 301 | 305. */
    call(name: "update.updateMissingFiles", value: update.UpdateMissingFilesParams, options?: CallOptions<update.UpdateMissingFilesAnswer, update.UpdateMissingFilesMessage>): Promise<update.UpdateMissingFilesAnswer>;
    /** Cancels the running update. */
    call(name: "update.cancelCurrentRequest", value?: undefined, options?: CallOptions<update.CancelCurrentRequestAnswer, update.CancelCurrentRequestMessage>): Promise<update.CancelCurrentRequestAnswer>;
    /** Opens the address in a modal window and answers the first address whose response matches the pattern; the window then closes. Fails with 12 | 300 | 301 | 305. */
    call(name: "webview.open", value: webview.OpenParams, options?: CallOptions<webview.OpenAnswer, webview.OpenMessage>): Promise<webview.OpenAnswer>;
    /** Closes the modal window opened last, if any. */
    call(name: "webview.close", value?: undefined, options?: CallOptions<webview.CloseAnswer, webview.CloseMessage>): Promise<webview.CloseAnswer>;

    /** Answers the callback registered under the id (called by the program). */
    callBackWithID(id: string, payload?: unknown): void;
    /** Forgets the callback id and settles a call left without an answer (called by the program). */
    removeCallBackWithID(id: string): void;
    /** Whether the callback id is still registered. */
    hasCallback(id: string): boolean;
    /** Posts a raw call message. */
    post(message: { name: string; parameters?: string; success?: string; failure?: string; extraCallback?: string }): void;
  }
}

interface Window {
  __bridge: ZebBridge.Bridge;
}

declare var __bridge: ZebBridge.Bridge;
